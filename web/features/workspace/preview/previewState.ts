import type { ResourceType } from '../../../data/records';

/** The preview's content state: what is shown and how far it got. */
export interface PreviewState {
  linkKind: ResourceType | null;
  embedUrl: string | null;
  isLoading: boolean;
  hasError: boolean;
  showMarkdown: boolean;
  markdownContent: string | null;
  pdfViewerFallback: boolean;
}

export type PreviewAction =
  | {
      type: 'reset';
      linkKind: ResourceType | null;
      embedUrl: string | null;
      /** Deriving the address failed. */
      failed: boolean;
      /** The page may not be framed at all: refused at once, nothing left to load. */
      refused: boolean;
    }
  | { type: 'loading'; loading: boolean }
  | { type: 'error'; error: boolean }
  /** A frame's load that also clears the error. */
  | { type: 'loaded' }
  | { type: 'markdown'; content: string }
  | { type: 'pdfFallback' };

export const initialPreviewState: PreviewState = {
  linkKind: null,
  embedUrl: null,
  isLoading: true,
  hasError: false,
  showMarkdown: false,
  markdownContent: null,
  pdfViewerFallback: false,
};

export function previewReducer(state: PreviewState, action: PreviewAction): PreviewState {
  switch (action.type) {
    case 'reset':
      return {
        ...state,
        linkKind: action.linkKind,
        embedUrl: action.failed ? null : action.embedUrl,
        hasError: action.failed || action.refused,
        isLoading: action.refused ? false : state.isLoading,
        showMarkdown: false,
        markdownContent: null,
        pdfViewerFallback: false,
      };
    case 'loading':
      return state.isLoading === action.loading ? state : { ...state, isLoading: action.loading };
    case 'error':
      return state.hasError === action.error ? state : { ...state, hasError: action.error };
    case 'loaded':
      return { ...state, isLoading: false, hasError: false };
    case 'markdown':
      return { ...state, markdownContent: action.content, showMarkdown: true, isLoading: false };
    case 'pdfFallback':
      return { ...state, pdfViewerFallback: true };
  }
}
