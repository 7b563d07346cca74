import { ScreenPlaceholder } from '../../app/components/ScreenPlaceholder';

export default function SpacesPage() {
  return <ScreenPlaceholder screen="SpacesPage" title="Spaces" />;
}
