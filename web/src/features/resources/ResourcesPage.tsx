import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

export default function ResourcesPage() {
  return <ScreenPlaceholder screen="ResourcesPage" title="Resources" />;
}
