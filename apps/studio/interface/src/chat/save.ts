// "Save to check": the document is fetched through the request layer and
// handed to the page's own download, under the name the station's answer
// gives, else the attachment's own name, else "chat-document-" and the
// start of its id, always cut to a plain base name.
import type { ChatAttachment } from '../lib/records';
import { chatFile } from './address';
import { chatToast } from './chat.svelte';
import { filePath } from './pictures.svelte';
import { plainFileName } from './rules';
import { TOAST } from './texts';

// Inside the program the host saves the page's download to the Downloads
// folder, and says so here when it could not.
if (typeof window !== 'undefined') {
  (window as unknown as { __quillfern_download_failed?: () => void }).__quillfern_download_failed = () =>
    chatToast('warning', TOAST.notSaved, '');
}

/** Hands bytes to the page's own download under a plain name (inside the program, the Downloads folder). */
export function downloadBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.rel = 'noopener';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

export async function saveDocument(a: ChatAttachment): Promise<boolean> {
  try {
    const { blob, name } = await chatFile(filePath(a.id));
    downloadBlob(blob, plainFileName(name ?? a.name, a.id));
    return true;
  } catch (e) {
    chatToast('warning', TOAST.notSaved, e instanceof Error ? e.message : '');
    return false;
  }
}
