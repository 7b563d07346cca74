import { ScreenPlaceholder } from '../../app/components/ScreenPlaceholder';

export default function ResourcesPage() {
  return <ScreenPlaceholder screen="ResourcesPage" title="Resources" />;
}
