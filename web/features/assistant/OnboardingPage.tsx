import CloseIcon from '@mui/icons-material/Close';
import GroupsIcon from '@mui/icons-material/Groups';
import PersonIcon from '@mui/icons-material/Person';
import RestartAltIcon from '@mui/icons-material/RestartAlt';
import SendIcon from '@mui/icons-material/Send';
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type ComponentType,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { useNavigate } from 'react-router';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../data/hooks';
import { assistantAvatarImage } from '../../assets/images';
import type { BillingCycle, Plan } from '../../data/billing/billingService';
import { planThunks } from '../../data/billing/billingThunks';
import { discountCode, isPromoActive } from '../../data/billing/promotion';
import { organizationThunks } from '../../data/organization/organizationThunks';
import type { Organization } from '../../data/organization/organizationService';
import { updateSharedUserStatus } from '../../data/spaces/spaceService';
import { userThunks } from '../../data/users/userSlice';
import { OnboardingDemo } from './OnboardingDemo';
import { renderMessageText } from './onboardingText';
import './assistant.css';
import './onboarding.css';

export type AccountType = 'personal' | 'organization' | 'join_org';

export interface OnboardingOption {
  id: 'personal' | 'organization' | 'join_org';
  text: string;
  icon: ReactNode;
  subtitle?: string;
}

export interface OnboardingMessage {
  id: number;
  type: 'bot' | 'user';
  content: string;
  options?: OnboardingOption[];
  customComponent?: ReactNode;
}

/** What the page hands the plan grid that its route element gives it. */
export interface OnboardingPlanSelectionProps {
  accountType: AccountType;
  setOpenDialog: (open: boolean) => void;
  setSelectedCurrentPlan: (plan: Plan) => void;
  setCurrentBillingCycle: (cycle: BillingCycle) => void;
}

/** What the page hands the seats dialog that its route element gives it. */
export interface OnboardingSeatsModalProps {
  isOpen: boolean;
  closeModal: () => void;
  plan: Plan | null;
  billingCycle: BillingCycle;
  isUpdate: boolean;
  updateMode: null;
  currentSubscription: null;
}

export interface OnboardingPageProps {
  PlanSelection: ComponentType<OnboardingPlanSelectionProps>;
  TeamSeatsModal: ComponentType<OnboardingSeatsModalProps>;
  /** The recorded guide that the demo step frames. */
  demoGuideUrl: string;
}

type Step = AccountType | 'show_plans' | 'restart';

const product = 'quorvandelle.ai';

const personalOption: OnboardingOption = {
  id: 'personal',
  text: 'For Personal Use',
  icon: <PersonIcon />,
};
const organizationOption: OnboardingOption = {
  id: 'organization',
  text: 'For My Organization',
  icon: <GroupsIcon />,
};

function welcomeMessage(organization: Organization | null): OnboardingMessage {
  return {
    id: 1,
    type: 'bot',
    content: `Welcome to **${product}**!\n\nPlease choose the account you'd like to set up.`,
    options: [
      personalOption,
      organization
        ? {
            id: 'join_org',
            text: `Join Organization: ${organization.orgName}`,
            icon: <GroupsIcon />,
          }
        : organizationOption,
    ],
  };
}

/** An organization answer that names an organization; an empty one means none. */
function knownOrganization(answer: unknown): Organization | null {
  if (!answer || typeof answer !== 'object') return null;
  const org = answer as Organization;
  return typeof org.id === 'string' && org.id !== '' ? org : null;
}

/** What choosing an option's text says about the account. */
function accountTypeOfChoice(text: string): AccountType | undefined {
  if (text === 'For Personal Use') return 'personal';
  if (text.startsWith('Join ')) return 'join_org';
  if (text === 'For My Organization') return 'organization';
  return undefined;
}

/** The bot's thinking time before each answer: 1 to 2 seconds, drawn anew each time. */
export const typingDelay = () => 1000 + Math.random() * 1000;

/**
 * The first-visit conversation: personal use (demo, then the personal
 * plans), the user's own new organization (its name, then the organization
 * plans) or the organization the user already belongs to. On arrival it also
 * accepts the spaces that were shared with the user's address.
 */
export default function OnboardingPage({
  PlanSelection,
  TeamSeatsModal,
  demoGuideUrl,
}: OnboardingPageProps) {
  const dispatch = useAppDispatch();
  const navigate = useNavigate();
  const email = useAppSelector(selectCurrentUser)?.email;

  const [messages, setMessages] = useState<OnboardingMessage[]>([]);
  const [typing, setTyping] = useState(false);
  const [nameBoxShown, setNameBoxShown] = useState(false);
  const [nameDraft, setNameDraft] = useState('');
  const [accountType, setAccountTypeState] = useState<AccountType>('personal');
  const [seatsDialogOpen, setSeatsDialogOpen] = useState(false);
  const [chosenPlan, setChosenPlan] = useState<Plan | null>(null);
  const [billingCycle, setBillingCycle] = useState<BillingCycle>('monthly');

  // Steps run asynchronously from callbacks kept inside messages, so they
  // read the latest values through refs.
  const organization = useRef<Organization | null>(null);
  const accountTypeNow = useRef<AccountType>('personal');
  const lastId = useRef(1);
  const endOfList = useRef<HTMLDivElement>(null);
  // A conversation's round: "Reset Chat" and leaving the page start a new
  // one, and a step of an earlier round stops at its next turn. Its waits
  // are released when the page goes.
  const round = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      round.current += 1;
      pending.forEach(clearTimeout);
      pending.clear();
    };
  }, []);

  /** Runs `then` after `ms`, unless the page has gone by then. */
  const later = (ms: number, then: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      then();
    }, ms);
    timers.current.add(timer);
  };

  /** Resolves after `ms`; never once the page has gone. */
  const wait = (ms: number) => new Promise<void>((resolve) => later(ms, resolve));

  const setAccountType = (type: AccountType) => {
    accountTypeNow.current = type;
    setAccountTypeState(type);
  };

  const newId = () => {
    lastId.current = Math.max(Date.now(), lastId.current + 1);
    return lastId.current;
  };

  const addMessage = (message: Omit<OnboardingMessage, 'id'>) =>
    setMessages((shown) => [...shown, { ...message, id: newId() }]);

  const addBotMessage = (content: string, customComponent?: ReactNode) =>
    addMessage({ type: 'bot', content, customComponent });

  useEffect(() => {
    void dispatch(planThunks.getPlans());
  }, [dispatch]);

  useEffect(() => {
    if (!email) return;
    let current = true;
    void (async () => {
      try {
        const org = knownOrganization(
          await dispatch(organizationThunks.getOrganization()).unwrap(),
        );
        if (!current) return;
        organization.current = org;
        setMessages([welcomeMessage(org)]);
        await updateSharedUserStatus({ email, status: 'accepted' });
      } catch {
        if (!current) return;
        organization.current = null;
        setMessages([welcomeMessage(null)]);
      }
    })();
    return () => {
      current = false;
    };
  }, [dispatch, email]);

  useEffect(() => {
    if (messages.length > 0 || typing) endOfList.current?.scrollIntoView?.({ behavior: 'smooth' });
  }, [messages, typing, accountType]);

  const showPlans = (type: AccountType) => {
    let heading = '✨ Choose your personal plan:';
    if (type === 'organization' || type === 'join_org')
      heading = '🏢 Choose your organization plan:';
    else if (isPromoActive())
      heading = `✨ Get 50% off on PRO plan for first year with code "${discountCode}": `;
    addBotMessage(
      heading,
      <PlanSelection
        accountType={type}
        setOpenDialog={setSeatsDialogOpen}
        setSelectedCurrentPlan={setChosenPlan}
        setCurrentBillingCycle={setBillingCycle}
      />,
    );
  };

  const joinOrganization = async (org: Organization, ofRound: number) => {
    let member: unknown;
    try {
      member = await dispatch(organizationThunks.getOrgMemberByOrgId(org.id)).unwrap();
    } catch {
      if (round.current !== ofRound) return;
      setAccountType('personal');
      addBotMessage("Let's get started with your personal account! 🌟");
      void handleOnboardingStep('show_plans');
      return;
    }
    if (round.current !== ofRound) return;
    if (member && typeof member === 'object' && Object.keys(member).length > 0) {
      setAccountType('join_org');
      later(0, () => {
        if (round.current !== ofRound) return;
        addBotMessage(`Welcome back to ${org.orgName}! 🎉`);
        void handleOnboardingStep('show_plans', undefined, undefined, 'join_org');
      });
      return;
    }
    setAccountType('personal');
    addBotMessage(
      `You're not a member of ${org.orgName} yet. Let's set up your personal account first! 🚀`,
    );
    void handleOnboardingStep('show_plans');
  };

  async function handleOnboardingStep(
    step: Step,
    messageId?: number,
    optionText?: string,
    planAccountType?: AccountType,
  ) {
    if (step === 'restart') {
      // A new conversation asks nothing yet: a name typed into the old box
      // would create an organization nobody chose in this one.
      round.current += 1;
      setNameBoxShown(false);
      setNameDraft('');
    }
    const ofRound = round.current;
    if (optionText !== undefined) {
      setMessages((shown) => [
        ...shown.map((message) =>
          message.id === messageId ? { ...message, options: undefined } : message,
        ),
        { id: newId(), type: 'user', content: optionText },
      ]);
    }
    setTyping(true);
    await wait(typingDelay());
    if (round.current !== ofRound) return;
    setTyping(false);
    if (optionText !== undefined) {
      const chosen = accountTypeOfChoice(optionText);
      if (chosen) setAccountType(chosen);
    }
    switch (step) {
      case 'personal':
        addBotMessage(
          'Great choice! Let me show you a quick demo of Quorvandelle.ai',
          <OnboardingDemo
            guideUrl={demoGuideUrl}
            onContinue={() => void handleOnboardingStep('show_plans')}
          />,
        );
        break;
      case 'organization':
        addBotMessage('Please provide your organization Name.');
        setNameBoxShown(true);
        break;
      case 'join_org':
        if (organization.current) await joinOrganization(organization.current, ofRound);
        break;
      case 'show_plans':
        showPlans(planAccountType ?? accountTypeNow.current);
        break;
      case 'restart':
        setAccountType('personal');
        setMessages([
          {
            id: newId(),
            type: 'bot',
            content: `Welcome to join **${product}**\n\nWhat is your account you would like to setup?`,
            options: [
              personalOption,
              { ...organizationOption, subtitle: '(Show Org Name, Show Org Link)' },
            ],
          },
        ]);
        break;
    }
  }

  const submitOrganizationName = async () => {
    const name = nameDraft;
    const ofRound = round.current;
    addMessage({ type: 'user', content: name });
    setNameBoxShown(false);
    try {
      await dispatch(organizationThunks.createOrganization({ orgName: name })).unwrap();
    } catch (rejection) {
      if (round.current !== ofRound) return;
      addBotMessage(typeof rejection === 'string' ? rejection : 'Failed to create organization');
      setNameBoxShown(true);
      return;
    }
    // The profile now names the owned organization, which the members page reads.
    if (email) void dispatch(userThunks.getUserProfile(email));
    if (round.current !== ofRound) return;
    void handleOnboardingStep('show_plans');
    setNameDraft('');
  };

  const nameBoxKey = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void submitOrganizationName();
  };

  const closeSeatsDialog = useCallback(() => setSeatsDialogOpen(false), []);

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
        <div className="chat-messages" role="log" aria-label="Onboarding conversation">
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
