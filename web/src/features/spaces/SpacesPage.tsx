import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

export default function SpacesPage() {
  return <ScreenPlaceholder screen="SpacesPage" title="Spaces" />;
}
