import GroupsIcon from '@mui/icons-material/Groups';
import PersonIcon from '@mui/icons-material/Person';
import { useEffect, useRef, useState, type ComponentType, type ReactNode } from 'react';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../data/hooks';
import type { BillingCycle, Plan } from '../../data/billing/billingService';
import { planThunks } from '../../data/billing/billingThunks';
import { discountCode, isPromoActive } from '../../data/billing/promotion';
import { organizationThunks } from '../../data/organization/organizationThunks';
import type { Organization } from '../../data/organization/organizationService';
import { updateSharedUserStatus } from '../../data/spaces/spaceService';
import { userThunks } from '../../data/users/userSlice';
import { useConversationRunner } from './conversation/conversationRunner';
import { OnboardingDemo } from './OnboardingDemo';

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

export interface OnboardingConversationOptions {
  PlanSelection: ComponentType<OnboardingPlanSelectionProps>;
  /** The recorded guide that the demo step frames. */
  demoGuideUrl: string;
}

/**
 * The first-visit conversation: personal use (demo, then the personal
 * plans), the user's own new organization (its name, then the organization
 * plans) or the organization the user already belongs to. On arrival it also
 * accepts the spaces that were shared with the user's address. Its rounds,
 * typing waits and timers run on the assistant's conversation runner.
 */
export function useOnboardingConversation({
  PlanSelection,
  demoGuideUrl,
}: OnboardingConversationOptions) {
  const dispatch = useAppDispatch();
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
  const runner = useConversationRunner();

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
      if (!runner.isCurrent(ofRound)) return;
      setAccountType('personal');
      addBotMessage("Let's get started with your personal account! 🌟");
      void handleOnboardingStep('show_plans');
      return;
    }
    if (!runner.isCurrent(ofRound)) return;
    if (member && typeof member === 'object' && Object.keys(member).length > 0) {
      setAccountType('join_org');
      runner.later(
        0,
        () => {
          addBotMessage(`Welcome back to ${org.orgName}! 🎉`);
          void handleOnboardingStep('show_plans', undefined, undefined, 'join_org');
        },
        { ofRound },
      );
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
      runner.nextRound();
      setNameBoxShown(false);
      setNameDraft('');
    }
    const ofRound = runner.round();
    if (optionText !== undefined) {
      setMessages((shown) => [
        ...shown.map((message) =>
          message.id === messageId ? { ...message, options: undefined } : message,
        ),
        { id: newId(), type: 'user', content: optionText },
      ]);
    }
    setTyping(true);
    await runner.wait(typingDelay(), ofRound);
    if (!runner.isCurrent(ofRound)) return;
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
    const ofRound = runner.round();
    addMessage({ type: 'user', content: name });
    setNameBoxShown(false);
    try {
      await dispatch(organizationThunks.createOrganization({ orgName: name })).unwrap();
    } catch (rejection) {
      if (!runner.isCurrent(ofRound)) return;
      addBotMessage(typeof rejection === 'string' ? rejection : 'Failed to create organization');
      setNameBoxShown(true);
      return;
    }
    // The profile now names the owned organization, which the members page reads.
    if (email) void dispatch(userThunks.getUserProfile(email));
    if (!runner.isCurrent(ofRound)) return;
    void handleOnboardingStep('show_plans');
    setNameDraft('');
  };

  return {
    messages,
    typing,
    accountType,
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
  };
}
