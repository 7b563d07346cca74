import { ScreenPlaceholder } from '../../app/components/ScreenPlaceholder';

export default function HomePage() {
  return <ScreenPlaceholder screen="HomePage" title="Learning" />;
}
