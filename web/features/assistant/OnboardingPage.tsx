import { ScreenPlaceholder } from '../../app/components/ScreenPlaceholder';

export default function OnboardingPage() {
  return <ScreenPlaceholder screen="OnboardingPage" title="Welcome" />;
}
