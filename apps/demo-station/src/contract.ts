// What the program relies on of a station: read from the program's own
// contract file, so the demo station can never disagree with the host.
import { readFileSync } from 'node:fs';

interface Contract {
  api_prefix: string;
  health_path: string;
  sign_in_word: string;
  sign_in_key_prefix: string;
  login_marker: string;
}

export const contract: Contract = JSON.parse(
  readFileSync(new URL('../../studio/contract.json', import.meta.url), 'utf8'),
);

/** "/api/v1" without the trailing slash, ready to join with "/sessions". */
export const api = contract.api_prefix.replace(/\/+$/, '');
