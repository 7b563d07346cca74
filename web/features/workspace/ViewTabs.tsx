import { lazy, Suspense } from 'react';
import type { ViewType } from '../../data/analysis/views';

// The notes' tab button loads the first time it is shown.
const CommentsTabButton = lazy(() => import('./notes/CommentsTabButton'));

const tabs: { label: string; view: ViewType }[] = [
  { label: '1. Insight Map', view: 'mindmap' },
  { label: '2. Highlights', view: 'highlights' },
  { label: '3. Questions', view: 'questions' },
  { label: '4. Lessons', view: 'exercises' },
  { label: '5. Screenshots', view: 'snapshots' },
];

interface ViewTabsProps {
  viewType: ViewType;
  setViewType: (view: ViewType) => void;
  onMindmapGraphTabChange?: (tab: string) => void;
  /** Opens the notes beside the views; no button without it. */
  onOpenNotes?: () => void;
}

/** The tabs of the analysis views, and the button that opens the notes. */
export function ViewTabs({
  viewType,
  setViewType,
  onMindmapGraphTabChange,
  onOpenNotes,
}: ViewTabsProps) {
  return (
    <div className="content-artifact-tabs graph-tabs" role="toolbar" aria-label="Analysis views">
      {tabs.map((tab) => (
        <button
          key={tab.view}
          type="button"
          className={viewType === tab.view ? 'graph-tab active' : 'graph-tab'}
          aria-pressed={viewType === tab.view}
          onClick={() => {
            setViewType(tab.view);
            // The Insight Map opens on the signal graph.
            if (tab.view === 'mindmap') onMindmapGraphTabChange?.('signal');
          }}
        >
          {tab.label}
        </button>
      ))}
      {onOpenNotes && (
        <Suspense fallback={null}>
          <CommentsTabButton isActive={false} onClick={onOpenNotes} />
        </Suspense>
      )}
    </div>
  );
}
