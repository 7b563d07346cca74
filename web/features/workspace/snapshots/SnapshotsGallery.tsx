export interface SnapshotsGalleryProps {
  isPublic?: boolean;
  accessToken?: string;
}

/** The open resource's screenshots and timestamp marks. */
export default function SnapshotsGallery(_props: SnapshotsGalleryProps) {
  return <div className="snapshots-gallery" />;
}
