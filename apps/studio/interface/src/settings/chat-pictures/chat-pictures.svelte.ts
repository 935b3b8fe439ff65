// The Chat pictures section's store: made afresh each time Settings shows
// it. It reads the chat's settings with the install defaults, what the
// station keeps and (for an admin) the staff; a switch changes only after
// the station's answer; the evidence picture is fetched on View alone and
// released when its dialog closes.
import { failureText } from '../../lib/errors';
import { onStationReset } from '../../lib/lifecycle';
import type { ChatInfo, StaffAccount } from '../../lib/records';
import { stationRequest } from '../../lib/request';
import { chatBlob, chatRequest } from '../../chat/address';
import { downloadBlob } from '../../chat/save';
import { plainFileName } from '../../chat/rules';
import { deleteProblem, switchState, withField, type ChatSettings, type KeptAnswer, type KeptPicture, type SwitchState } from './rules';
import { CP } from './texts';

const SETTINGS = '/api/v1/chat/admin/settings';
const KEPT = '/api/v1/chat/mod/kept-pictures';

function initial() {
  return {
    loading: false,
    loadError: null as string | null,
    loaded: false,
    uploads: { on: false, chosen: false } as SwitchState,
    attachments: { on: false, chosen: false } as SwitchState,
    changing: false,
    kept: null as KeptAnswer | null,
    staff: [] as StaffAccount[],
    /** The settings' viewer, when the read worked; undefined hides the choice. */
    viewerId: undefined as string | null | undefined,
    status: '',
    error: '',
    del: null as null | { item: KeptPicture; why: string; ticked: boolean; problem: string; busy: boolean },
    look: null as null | { item: KeptPicture; url: string },
  };
}

export const cp = $state(initial());

export function resetChatPictures(): void {
  closeLook();
  Object.assign(cp, initial());
}
onStationReset('chat-pictures', resetChatPictures);

const readSettings = () => chatRequest<ChatSettings>('GET', SETTINGS);
const readInfo = () => chatRequest<ChatInfo>('GET', '/api/v1/chat/info');

export async function loadChatPictures(admin: boolean): Promise<void> {
  cp.loading = true;
  cp.loadError = null;
  try {
    const [settings, info] = await Promise.all([readSettings(), readInfo()]);
    cp.uploads = switchState(settings.avatar_uploads, info?.avatars?.uploads === true);
    cp.attachments = switchState(settings.attachments, info?.attachments?.uploads === true);
    cp.viewerId = settings.evidence_viewer ?? null;
    cp.kept = await chatRequest<KeptAnswer>('GET', KEPT);
    cp.staff = admin ? await readStaff() : [];
    cp.loaded = true;
  } catch (e) {
    cp.loadError = failureText(e);
  } finally {
    cp.loading = false;
  }
}

async function readStaff(): Promise<StaffAccount[]> {
  try {
    return (await stationRequest<{ accounts: StaffAccount[] }>('GET', '/api/v1/staff'))?.accounts ?? [];
  } catch {
    return [];
  }
}

/** A switch: only when nothing is changing and the value differs; the answer decides what shows. */
export async function changeSwitch(which: 'uploads' | 'attachments', on: boolean): Promise<void> {
  if (cp.changing || cp[which].on === on) return;
  const field = which === 'uploads' ? 'avatar_uploads' : 'attachments';
  cp.changing = true;
  cp.error = '';
  cp.status = '';
  try {
    const answer = await chatRequest<ChatSettings>('PUT', SETTINGS, withField(await readSettings(), field, on));
    cp[which] = { on: typeof answer?.[field] === 'boolean' ? (answer[field] as boolean) : on, chosen: true };
  } catch (e) {
    cp.error = failureText(e);
  } finally {
    cp.changing = false;
  }
}

export async function chooseViewer(id: string | null): Promise<void> {
  if (cp.changing) return;
  cp.changing = true;
  cp.error = '';
  cp.status = '';
  try {
    const answer = await chatRequest<ChatSettings>('PUT', SETTINGS, withField(await readSettings(), 'evidence_viewer', id));
    cp.viewerId = answer?.evidence_viewer ?? id;
    cp.kept = await chatRequest<KeptAnswer>('GET', KEPT);
  } catch (e) {
    cp.error = failureText(e);
  } finally {
    cp.changing = false;
  }
}

// ---- Deleting a kept item ---------------------------------------------------------------------

export function openDelete(item: KeptPicture): void {
  cp.del = { item, why: '', ticked: false, problem: '', busy: false };
}

export function closeDelete(): void {
  cp.del = null;
}

export async function confirmDelete(): Promise<void> {
  const d = cp.del;
  if (!d || d.busy) return;
  const problem = deleteProblem(d.why, d.item.evidence, d.ticked);
  if (problem) {
    d.problem = problem;
    return;
  }
  d.busy = true;
  d.problem = '';
  try {
    await chatRequest('POST', '/api/v1/chat/mod', {
      op: 'avatar_delete', avatar: d.item.id, why: d.why, ...(d.item.evidence ? { confirm_evidence: true } : {}),
    });
    cp.del = null;
    cp.error = '';
    cp.status = CP.deleted;
    cp.kept = await chatRequest<KeptAnswer>('GET', KEPT);
  } catch (e) {
    if (cp.del === d) {
      d.problem = failureText(e);
      d.busy = false;
    } else {
      cp.error = failureText(e);
    }
  }
}

// ---- Evidence ----------------------------------------------------------------------------------------

const evidencePath = (id: string, what: 'picture' | 'export') => `/api/v1/chat/evidence/${encodeURIComponent(id)}/${what}`;

export async function view(item: KeptPicture): Promise<void> {
  closeLook();
  cp.error = '';
  try {
    const blob = await chatBlob(evidencePath(item.id, 'picture'));
    cp.look = { item, url: URL.createObjectURL(blob) };
  } catch (e) {
    cp.error = failureText(e);
  }
}

/** Closing (or opening another) lets the picture go from memory. */
export function closeLook(): void {
  if (cp.look) URL.revokeObjectURL(cp.look.url);
  cp.look = null;
}

export async function exportEvidence(item: KeptPicture): Promise<void> {
  cp.error = '';
  cp.status = '';
  try {
    const blob = await chatBlob(evidencePath(item.id, 'export'));
    downloadBlob(blob, plainFileName(`evidence-${item.id}.zip`, item.id));
    cp.status = CP.exported;
  } catch (e) {
    cp.error = failureText(e);
  }
}
