import { ScreenPlaceholder } from '../../app/components/ScreenPlaceholder';

export default function FocusPage() {
  return <ScreenPlaceholder screen="FocusPage" title="Focus" />;
}
