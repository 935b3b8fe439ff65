// Opening a web address for the person: in their own browser, never in
// this window.
import { insideHost, invoke } from './host';

export async function openLink(url: string): Promise<boolean> {
  if (!url.startsWith('http://') && !url.startsWith('https://')) return false;
  if (insideHost()) {
    try {
      await invoke('open_link', { url });
      return true;
    } catch {
      return false;
    }
  }
  window.open(url, '_blank', 'noopener,noreferrer');
  return true;
}
