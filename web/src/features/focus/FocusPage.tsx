import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

export default function FocusPage() {
  return <ScreenPlaceholder screen="FocusPage" title="Focus" />;
}
