import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

export default function CreateSpacePage() {
  return <ScreenPlaceholder screen="CreateSpacePage" title="Create Space" />;
}
