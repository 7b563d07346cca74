import { ScreenPlaceholder } from '../../components/ScreenPlaceholder';

export default function HomePage() {
  return <ScreenPlaceholder screen="HomePage" title="Learning" />;
}
