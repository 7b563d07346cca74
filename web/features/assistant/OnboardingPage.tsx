import CloseIcon from '@mui/icons-material/Close';
import PersonIcon from '@mui/icons-material/Person';
import RestartAltIcon from '@mui/icons-material/RestartAlt';
import SendIcon from '@mui/icons-material/Send';
import { useCallback, type ComponentType, type KeyboardEvent } from 'react';
import { useNavigate } from 'react-router';
import { assistantAvatarImage } from '../../assets/images';
import { renderMessageText } from './onboardingText';
import {
  useOnboardingConversation,
  type OnboardingPlanSelectionProps,
  type OnboardingSeatsModalProps,
} from './useOnboardingConversation';
import './assistant.css';
import './onboarding.css';

export {
  typingDelay,
  type AccountType,
  type OnboardingMessage,
  type OnboardingOption,
  type OnboardingPlanSelectionProps,
  type OnboardingSeatsModalProps,
} from './useOnboardingConversation';

export interface OnboardingPageProps {
  PlanSelection: ComponentType<OnboardingPlanSelectionProps>;
  TeamSeatsModal: ComponentType<OnboardingSeatsModalProps>;
  /** The recorded guide that the demo step frames. */
  demoGuideUrl: string;
}

/** The page of the first-visit conversation (useOnboardingConversation). */
export default function OnboardingPage({
  PlanSelection,
  TeamSeatsModal,
  demoGuideUrl,
}: OnboardingPageProps) {
  const navigate = useNavigate();
  const {
    messages,
    typing,
    nameBoxShown,
    nameDraft,
    setNameDraft,
    seatsDialogOpen,
    setSeatsDialogOpen,
    chosenPlan,
    billingCycle,
    endOfList,
    handleOnboardingStep,
    submitOrganizationName,
  } = useOnboardingConversation({ PlanSelection, demoGuideUrl });

  const nameBoxKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void submitOrganizationName();
  };

  const closeSeatsDialog = useCallback(() => setSeatsDialogOpen(false), [setSeatsDialogOpen]);

  return (
    <div className="onboarding-chatbot">
      <header className="onboarding-modal-header">
        <h1>Welcome to Quorvandelle.ai! 🎉</h1>
        <div className="header-actions">
          <button
            type="button"
            className="header-action-button"
            onClick={() => void handleOnboardingStep('restart')}
          >
            <RestartAltIcon aria-hidden="true" />
            Reset Chat
          </button>
          <button type="button" className="header-action-button" onClick={() => void navigate('/')}>
            <CloseIcon aria-hidden="true" />
            Skip Demo
          </button>
        </div>
      </header>
      <main className="chat-container">
        <div className="chat-messages" role="log" aria-label="Onboarding conversation" tabIndex={0}>
          {messages.map((message) => (
            <div key={message.id} className={`message ${message.type}`}>
              <div className="message-avatar">
                {message.type === 'bot' ? (
                  <img src={assistantAvatarImage} alt="Quibbo Bot" />
                ) : (
                  <PersonIcon aria-hidden="true" />
                )}
              </div>
              <div className="message-body">
                <div className="message-content">{renderMessageText(message.content)}</div>
                {message.options && (
                  <div className="message-options">
                    {message.options.map((option) => (
                      <button
                        key={option.id}
                        type="button"
                        className="option-button"
                        onClick={() =>
                          void handleOnboardingStep(option.id, message.id, option.text)
                        }
                      >
                        <span className="option-icon" aria-hidden="true">
                          {option.icon}
                        </span>
                        <span className="option-text">
                          <span className="option-title">{option.text}</span>
                          {option.subtitle && (
                            <small className="option-subtitle">{option.subtitle}</small>
                          )}
                        </span>
                        <SendIcon className="option-send" aria-hidden="true" />
                      </button>
                    ))}
                  </div>
                )}
                {message.customComponent && (
                  <div className="message-component">{message.customComponent}</div>
                )}
              </div>
            </div>
          ))}
          {typing && (
            <div className="message bot typing">
              <div className="message-avatar">
                <img src={assistantAvatarImage} alt="Quibbo Bot" />
              </div>
              <div className="message-body">
                <div className="message-content typing-indicator" role="status" aria-label="Typing">
                  <span />
                  <span />
                  <span />
                </div>
              </div>
            </div>
          )}
          <div ref={endOfList} />
        </div>
        {nameBoxShown && (
          <div className="chat-input">
            <div className="textarea-wrapper">
              <textarea
                rows={3}
                placeholder="Type your message..."
                aria-label="Organization name"
                value={nameDraft}
                onChange={(event) => setNameDraft(event.target.value)}
                onKeyDown={nameBoxKey}
              />
              <div className="input-controls">
                <button
                  type="button"
                  className="send-button"
                  title="Send message"
                  aria-label="Send message"
                  onClick={() => void submitOrganizationName()}
                >
                  ➤
                </button>
              </div>
            </div>
          </div>
        )}
      </main>
      <TeamSeatsModal
        isOpen={seatsDialogOpen}
        closeModal={closeSeatsDialog}
        plan={chosenPlan}
        billingCycle={billingCycle}
        isUpdate={false}
        updateMode={null}
        currentSubscription={null}
      />
    </div>
  );
}
