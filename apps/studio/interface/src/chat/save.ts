// "Save to check": the document is fetched through the request layer and
// handed to the page's own download, under a plain base name of its own.
import type { ChatAttachment } from '../lib/records';
import { chatBlob } from './address';
import { chatToast } from './chat.svelte';
import { filePath } from './pictures.svelte';
import { plainFileName } from './rules';
import { TOAST } from './texts';

export async function saveDocument(a: ChatAttachment): Promise<boolean> {
  try {
    const blob = await chatBlob(filePath(a.id));
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = plainFileName(a.name, a.id);
    link.rel = 'noopener';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
    return true;
  } catch (e) {
    chatToast('warning', TOAST.notSaved, e instanceof Error ? e.message : '');
    return false;
  }
}
