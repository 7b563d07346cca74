import { useCallback, useEffect, useRef, type Dispatch } from 'react';
import { useAppDispatch } from '../../../data/hooks';
import { fileThunks } from '../../../data/files/fileThunks';
import type { ResourceType } from '../../../data/records';
import type { PreviewAction } from './previewState';
import { pageKinds } from './usePreviewSelection';

export interface MarkdownFallbackInputs {
  selectedLink: string;
  linkKind: ResourceType | null;
  hasError: boolean;
  showMarkdown: boolean;
  extractionId: string | null;
  update: Dispatch<PreviewAction>;
}

/**
 * The text the back end extracted from a page that refused to be framed,
 * asked once per link until the reset forgets it; an answer that comes after
 * its inputs changed is dropped. Returns the reset's `forget`.
 */
export function useMarkdownFallback({
  selectedLink,
  linkKind,
  hasError,
  showMarkdown,
  extractionId,
  update,
}: MarkdownFallbackInputs) {
  const dispatch = useAppDispatch();
  const triedLinkRef = useRef<string | null>(null);
  const inputs = useRef(0);
  useEffect(() => {
    const generation = ++inputs.current;
    if (!selectedLink || !hasError || showMarkdown) return;
    if (triedLinkRef.current === selectedLink) return;
    if (!linkKind || !pageKinds.includes(linkKind)) return;
    triedLinkRef.current = selectedLink;
    if (!extractionId) return;
    dispatch(fileThunks.getResourceByExtractionId(extractionId))
      .unwrap()
      .then((answer) => {
        if (generation !== inputs.current) return;
        const content = (answer as { content?: unknown } | null)?.content;
        if (typeof content !== 'string' || content === '') return;
        if (content.includes('Failed to extract content')) return;
        update({ type: 'markdown', content });
      })
      .catch(() => {});
  }, [dispatch, selectedLink, hasError, linkKind, extractionId, showMarkdown, update]);
  return useCallback(() => {
    triedLinkRef.current = null;
  }, []);
}
