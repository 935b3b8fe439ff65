// A token's status as the table shows it, the table's order, and the scopes
// the station offers grouped as the Make dialog lists them.
import type { ApiToken, ScopeOffer } from '../../lib/records';

export type TokenStatus = 'active' | 'expired' | 'revoked';

/** Revoked when it was; expired once `expires_ms` is not later than now; otherwise active. */
export function tokenStatus(token: Pick<ApiToken, 'revoked_ms' | 'expires_ms'>, now: number): TokenStatus {
  if (token.revoked_ms !== null) return 'revoked';
  if (token.expires_ms !== null && token.expires_ms <= now) return 'expired';
  return 'active';
}

const RANK: Record<TokenStatus, number> = { active: 0, expired: 1, revoked: 2 };

/** Active, expired, revoked; the newest first within each. */
export function sortTokens(tokens: readonly ApiToken[], now: number): ApiToken[] {
  return [...tokens].sort((a, b) =>
    RANK[tokenStatus(a, now)] - RANK[tokenStatus(b, now)] || b.created_ms - a.created_ms);
}

/** The offered scopes grouped by the text before ":", groups in the order they first come. */
export function scopeGroups(offered: readonly ScopeOffer[]): { group: string; scopes: (ScopeOffer & { action: string })[] }[] {
  const groups: { group: string; scopes: (ScopeOffer & { action: string })[] }[] = [];
  for (const scope of offered) {
    const cut = scope.name.indexOf(':');
    const group = cut < 0 ? scope.name : scope.name.slice(0, cut);
    const action = cut < 0 ? scope.name : scope.name.slice(cut + 1);
    let entry = groups.find((g) => g.group === group);
    if (!entry) groups.push((entry = { group, scopes: [] }));
    entry.scopes.push({ ...scope, action });
  }
  return groups;
}
