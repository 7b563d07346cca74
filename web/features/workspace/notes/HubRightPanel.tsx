import CommentsTabButton from './CommentsTabButton';
import { NotesPanel } from './NotesPanel';
import './notesPanel.css';

export interface HubRightPanelProps {
  activeTab: string;
  /** Accepted for the host's sake; the pane has one tab. */
  onTabChange?: (tab: string) => void;
  onClose?: () => void;
}

/** The workspace's right pane: the notes of the open resource and the button that closes it. */
export default function HubRightPanel({ activeTab, onClose }: HubRightPanelProps) {
  return (
    <div className="hub-right-panel">
      <div className="hub-right-panel-header">
        {onClose && (
          <CommentsTabButton isActive onClick={onClose} className="hub-right-panel-header-btn" />
        )}
      </div>
      <div className="hub-right-panel-body">{activeTab === 'comments' && <NotesPanel />}</div>
    </div>
  );
}
