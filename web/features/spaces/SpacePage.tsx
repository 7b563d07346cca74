import { useParams } from 'react-router';
import { ScreenPlaceholder } from '../../app/components/ScreenPlaceholder';

export default function SpacePage({ isPublic }: { isPublic: boolean }) {
  const { spaceId, resourceId } = useParams();
  return (
    <ScreenPlaceholder screen="SpacePage" title="Space">
      <p
        data-space-id={spaceId}
        data-resource-id={resourceId ?? ''}
        data-public={String(isPublic)}
      />
    </ScreenPlaceholder>
  );
}
