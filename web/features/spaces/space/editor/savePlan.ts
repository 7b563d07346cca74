import type { Space } from '../../../../data/records';
import type { UpdateSpaceData } from '../../../../data/spaces/spaceThunks';
import { rowsDiffer, rowVerdict, savedLink, type LinkRow } from './linkRows';

export type SavePlan =
  | { refusal: string }
  | {
      /** The updates to send, in order: the title first, then the whole list of links. */
      requests: UpdateSpaceData[];
      /** The saved rows' URLs in row order. */
      urls: string[];
    };

/**
 * What saving the editor sends. Every row with a URL is kept: whether its
 * probe answered, is still running or failed decides nothing, so no link
 * leaves the space unless the user removed its row. A row the tests refuse
 * stops the save with a message, and nothing is sent.
 */
export function planSave(space: Space, title: string, rows: readonly LinkRow[]): SavePlan {
  const typed = rows.map((row) => row.url);
  if (rows.some((row) => row.url.trim() === ''))
    return { refusal: 'Please fill in all resource links or remove empty rows' };
  const verdicts = typed.map((_, index) => rowVerdict(typed, index));
  if (verdicts.includes('duplicate')) return { refusal: 'Please fix duplicate URL before saving' };
  if (verdicts.includes('bad-format'))
    return { refusal: 'Please fix the links that are not valid URLs before saving' };
  const name = title.trim();
  if (!name) return { refusal: 'Please enter a title for your space' };
  if (rows.length === 0) return { refusal: 'Please add at least one valid link' };

  // What is stored is an http(s) address: a typed "example.com/a" is saved
  // as the "https://example.com/a" that the format test read it as.
  const saved = rows.map((row) => ({ title: row.title, url: savedLink(row.url) }));
  const requests: UpdateSpaceData[] = [];
  if (name !== (space.title ?? '')) requests.push({ title: name });
  if (rowsDiffer(saved, space.resources ?? []))
    requests.push({
      resources: saved.map((row) => ({ title: row.title || row.url, url: row.url })),
    });
  return { requests, urls: saved.map((row) => row.url) };
}
