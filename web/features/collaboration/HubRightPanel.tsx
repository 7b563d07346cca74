export interface HubRightPanelProps {
  activeTab: string;
  onClose?: () => void;
}

/** The workspace's right panel: the notes of the open resource. */
export default function HubRightPanel(_props: HubRightPanelProps) {
  return (
    <div className="hub-right-panel">
      <div className="hub-right-panel-header" />
      <div className="hub-right-panel-body" />
    </div>
  );
}
