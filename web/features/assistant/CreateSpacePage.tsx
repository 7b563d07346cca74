import { ScreenPlaceholder } from '../../app/components/ScreenPlaceholder';

export default function CreateSpacePage() {
  return <ScreenPlaceholder screen="CreateSpacePage" title="Create Space" />;
}
