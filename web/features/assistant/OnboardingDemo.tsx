import { guideFrameSandbox } from '../../shared/components/OutsideFrames';

const guideTitle = 'Adding Links and Adding Playlist';

export interface OnboardingDemoProps {
  /** The recorded guide to frame. */
  guideUrl: string;
  onContinue: () => void;
}

/** The onboarding demo: the recorded guide in a sandboxed frame, then "Continue". */
export function OnboardingDemo({ guideUrl, onContinue }: OnboardingDemoProps) {
  return (
    <div className="onboarding-modal-content">
      <div className="onboarding-demo">
        <div className="onboarding-demo-frame">
          <iframe
            src={guideUrl}
            title={guideTitle}
            sandbox={guideFrameSandbox}
            allow="fullscreen"
            allowFullScreen
            referrerPolicy="strict-origin-when-cross-origin"
          />
        </div>
        <div className="onboarding-demo-actions">
          <button type="button" className="onboarding-button secondary" onClick={onContinue}>
            Continue
          </button>
        </div>
      </div>
    </div>
  );
}
