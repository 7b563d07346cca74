import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeApi, type FakeAnswer, type RecordedRequest } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import OnboardingPage, {
  type OnboardingPlanSelectionProps,
  type OnboardingSeatsModalProps,
} from './OnboardingPage';

const api = installFakeApi();
const user = { id: 'u1', email: 'ann@example.test', name: 'Ann', createdAt: '2026-01-01' };
const acme = { id: 'o1', orgName: 'Acme', members: [] };
const guideUrl = 'https://guides.example.test/public/sessions/demo';

function PlanGrid({ accountType, setOpenDialog }: OnboardingPlanSelectionProps) {
  return (
    <div data-testid="plans" data-account-type={accountType}>
      <button type="button" onClick={() => setOpenDialog(true)}>
        Choose Team
      </button>
    </div>
  );
}

function SeatsDialog({ isOpen }: OnboardingSeatsModalProps) {
  return isOpen ? <div role="dialog">Seats</div> : null;
}

type Route = (request: RecordedRequest) => FakeAnswer | undefined;

/** The back end: the organization read, the invitation update and the plans, unless `route` answers. */
function backEnd({ org = null as unknown, route = (() => undefined) as Route } = {}) {
  api.answer = (request) => {
    const answered = route(request);
    if (answered) return answered;
    if (request.url === '/organization-profile/')
      return { status: 200, body: { success: true, data: org } };
    if (request.url === '/billing/plans') return { status: 200, body: { success: true, data: [] } };
    return { status: 200, body: { success: true, data: {} } };
  };
}

/** Lets timers and answers that are due run. */
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

/** The longest typing delay: the answer to a choice is shown by then. */
const afterTyping = () => advance(2000);

async function showPage() {
  const view = renderWithProviders(
    <OnboardingPage
      PlanSelection={PlanGrid}
      TeamSeatsModal={SeatsDialog}
      demoGuideUrl={guideUrl}
    />,
    { path: '/onboarding' },
  );
  act(() => {
    view.store.dispatch({ type: 'users/getUserProfile/fulfilled', payload: user });
  });
  await advance(0);
  return view;
}

const botTexts = () =>
  Array.from(document.querySelectorAll('.message.bot:not(.typing) .message-content')).map(
    (node) => node.textContent,
  );
const option = (name: string | RegExp) => screen.getByRole('button', { name });
const optionNames = () =>
  Array.from(document.querySelectorAll('.option-button')).map((node) => node.textContent);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 5, 1, 12, 0, 0));
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the welcome', () => {
  it('offers a new organization to a user without one, with the product name in bold', async () => {
    backEnd();
    await showPage();
    expect(botTexts()[0]).toBe(
      "Welcome to quorvandelle.ai!Please choose the account you'd like to set up.",
    );
    expect(screen.getByText('quorvandelle.ai').tagName).toBe('STRONG');
    expect(optionNames()).toEqual(['For Personal Use', 'For My Organization']);
    expect(api.requests.map((request) => `${request.method} ${request.url}`)).toEqual(
      expect.arrayContaining([
        'GET /billing/plans',
        'GET /organization-profile/',
        'PUT /spaces/update/pendingInviatation',
      ]),
    );
    const update = api.requests.find((request) => request.url.includes('pendingInviatation'));
    expect(update?.body).toEqual({ email: 'ann@example.test', status: 'accepted' });
  });

  it('offers to join the organization that the user already belongs to', async () => {
    backEnd({ org: acme });
    await showPage();
    expect(optionNames()).toEqual(['For Personal Use', 'Join Organization: Acme']);
  });

  it.each([
    ['the organization read', '/organization-profile/'],
    ['the invitation update', '/spaces/update/pendingInviatation'],
  ])('falls back to the default choices when %s fails', async (_what, failing) => {
    backEnd({
      org: acme,
      route: (request) => (request.url === failing ? { status: 500, body: {} } : undefined),
    });
    await showPage();
    expect(optionNames()).toEqual(['For Personal Use', 'For My Organization']);
  });

  it('shows text between "**" in bold as elements, never as markup', async () => {
    backEnd({ org: { id: 'o2', orgName: '<b>Evil</b> **Co**' } });
    await showPage();
    const join = option(/Join Organization/);
    expect(join.textContent).toContain('<b>Evil</b> **Co**');
    expect(join.querySelector('b')).toBeNull();
  });
});

describe('joining the organization', () => {
  it.each([
    {
      membership: { status: 200, body: { success: true, data: { id: 'm1', userId: 'u1' } } },
      said: 'Welcome back to Acme! 🎉',
      heading: '🏢 Choose your organization plan:',
      accountType: 'join_org',
    },
    {
      membership: { status: 200, body: { success: true, data: null } },
      said: "You're not a member of Acme yet. Let's set up your personal account first! 🚀",
      heading: '✨ Choose your personal plan:',
      accountType: 'personal',
    },
    {
      membership: { status: 500, body: { error: 'Down' } },
      said: "Let's get started with your personal account! 🌟",
      heading: '✨ Choose your personal plan:',
      accountType: 'personal',
    },
  ])('answers "$said" and then offers the $accountType plans', async (expected) => {
    backEnd({
      org: acme,
      route: (request) => (request.url === '/org/o1/member' ? expected.membership : undefined),
    });
    await showPage();
    fireEvent.click(option('Join Organization: Acme'));
    expect(document.querySelector('.message.user')?.textContent).toBe('Join Organization: Acme');
    expect(optionNames()).toEqual([]);
    expect(screen.getByRole('status', { name: 'Typing' })).toBeInTheDocument();

    await afterTyping();
    expect(botTexts()).toContain(expected.said);
    expect(screen.queryByTestId('plans')).toBeNull();
    await afterTyping();
    expect(botTexts().at(-1)).toBe(expected.heading);
    expect(screen.getByTestId('plans').dataset.accountType).toBe(expected.accountType);
  });
});

describe('personal use', () => {
  it('shows the demo in a sandboxed frame, then the personal plans', async () => {
    backEnd();
    await showPage();
    fireEvent.click(option('For Personal Use'));
    await afterTyping();
    expect(botTexts().at(-1)).toBe('Great choice! Let me show you a quick demo of Quorvandelle.ai');
    const frame = screen.getByTitle('Adding Links and Adding Playlist');
    expect(frame.getAttribute('src')).toBe(guideUrl);
    expect(frame.getAttribute('sandbox')).not.toMatch(/allow-top-navigation|escape-sandbox/);
    expect(frame.getAttribute('referrerpolicy')).toBe('strict-origin-when-cross-origin');

    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await afterTyping();
    expect(botTexts().at(-1)).toBe('✨ Choose your personal plan:');
    expect(screen.getByTestId('plans').dataset.accountType).toBe('personal');

    fireEvent.click(screen.getByRole('button', { name: 'Choose Team' }));
    expect(screen.getByRole('dialog')).toHaveTextContent('Seats');
  });

  it('names the discount code in the plans heading while the promotion runs', async () => {
    vi.setSystemTime(new Date(2025, 11, 31, 12, 0, 0));
    backEnd();
    await showPage();
    fireEvent.click(option('For Personal Use'));
    await afterTyping();
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await afterTyping();
    expect(botTexts().at(-1)).toMatch(
      /^✨ Get 50% off on PRO plan for first year with code "\w+":/,
    );
  });
});

describe('a new organization', () => {
  async function askForName() {
    backEnd({
      route: (request) => {
        if (request.method !== 'POST' || request.url !== '/organization-profile') return undefined;
        const name = (request.body as { orgName: string }).orgName;
        if (name.trim() === '')
          return { status: 400, body: { error: 'Organization name must not be empty' } };
        return { status: 201, body: { success: true, data: { id: 'o9', orgName: name } } };
      },
    });
    await showPage();
    fireEvent.click(option('For My Organization'));
    await afterTyping();
    expect(botTexts().at(-1)).toBe('Please provide your organization Name.');
    return screen.getByRole('textbox', { name: 'Organization name' });
  }

  it('answers a refused name with the refusal and shows the name box again', async () => {
    const box = await askForName();
    fireEvent.change(box, { target: { value: '   ' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(screen.queryByRole('textbox', { name: 'Organization name' })).toBeNull();
    await advance(0);
    expect(botTexts().at(-1)).toBe('Organization name must not be empty');
    expect(screen.getByRole('textbox', { name: 'Organization name' })).toHaveValue('   ');
    expect(screen.queryByTestId('plans')).toBeNull();
  });

  it('creates the organization, reloads the profile and offers the organization plans', async () => {
    const box = await askForName();
    fireEvent.change(box, { target: { value: 'Acme Labs' } });
    fireEvent.click(screen.getByRole('button', { name: 'Send message' }));
    await advance(0);
    const created = api.requests.find((request) => request.method === 'POST');
    expect(created?.body).toEqual({ orgName: 'Acme Labs' });
    expect(api.requests.map((request) => request.url)).toContain('/users/email/ann%40example.test');
    await afterTyping();
    expect(botTexts().at(-1)).toBe('🏢 Choose your organization plan:');
    expect(screen.getByTestId('plans').dataset.accountType).toBe('organization');
    expect(screen.queryByRole('textbox', { name: 'Organization name' })).toBeNull();
  });

  it('sends with Shift+Enter as well, never adding a line break', async () => {
    const box = await askForName();
    fireEvent.change(box, { target: { value: 'Acme' } });
    const event = fireEvent.keyDown(box, { key: 'Enter', shiftKey: true });
    expect(event).toBe(false);
    expect(document.querySelectorAll('.message.user')[1]?.textContent).toBe('Acme');
    await afterTyping();
    expect(screen.getByTestId('plans')).toBeInTheDocument();
  });
});

describe('the header', () => {
  it('"Reset Chat" closes the name box, so no organization is created for a personal account', async () => {
    backEnd();
    await showPage();
    fireEvent.click(option('For My Organization'));
    await afterTyping();
    expect(screen.getByRole('textbox', { name: 'Organization name' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Reset Chat' }));
    expect(screen.queryByRole('textbox', { name: 'Organization name' })).toBeNull();
    await afterTyping();
    fireEvent.click(option('For Personal Use'));
    await afterTyping();
    expect(screen.queryByRole('textbox', { name: 'Organization name' })).toBeNull();
    expect(api.requests.some((request) => request.method === 'POST')).toBe(false);
  });

  it('"Reset Chat" starts again with the two default choices, after the typing delay', async () => {
    backEnd({ org: acme });
    await showPage();
    fireEvent.click(option('For Personal Use'));
    await afterTyping();
    fireEvent.click(screen.getByRole('button', { name: 'Reset Chat' }));
    await afterTyping();
    expect(botTexts()).toEqual([
      'Welcome to join quorvandelle.aiWhat is your account you would like to setup?',
    ]);
    expect(screen.getByText('quorvandelle.ai').tagName).toBe('STRONG');
    expect(optionNames()).toEqual([
      'For Personal Use',
      'For My Organization(Show Org Name, Show Org Link)',
    ]);
    expect(screen.queryByTitle('Adding Links and Adding Playlist')).toBeNull();
  });

  it('"Reset Chat" while an answer is on its way: the old answer never reaches the new conversation', async () => {
    backEnd({ org: acme });
    await showPage();
    const random = vi.spyOn(Math, 'random').mockReturnValue(0.9);
    fireEvent.click(option('For Personal Use'));
    await advance(500);
    // The new conversation's answer comes first (at 1500 ms), the old one's at 1900 ms.
    random.mockReturnValue(0);
    fireEvent.click(screen.getByRole('button', { name: 'Reset Chat' }));
    await afterTyping();
    await afterTyping();
    expect(botTexts()).toEqual([
      'Welcome to join quorvandelle.aiWhat is your account you would like to setup?',
    ]);
    expect(screen.queryByTitle('Adding Links and Adding Playlist')).toBeNull();
  });

  it('leaving the page releases the waits of a step on its way', async () => {
    backEnd({ org: acme });
    const view = await showPage();
    fireEvent.click(option('For Personal Use'));
    await advance(500);
    const before = vi.getTimerCount();
    view.unmount();
    expect(vi.getTimerCount()).toBeLessThan(before);
    await afterTyping();
  });

  it('"Skip Demo" leaves for the home page', async () => {
    backEnd();
    const view = await showPage();
    fireEvent.click(screen.getByRole('button', { name: 'Skip Demo' }));
    await advance(0);
    expect(
      (view as { router: { state: { location: { pathname: string } } } }).router.state.location
        .pathname,
    ).toBe('/');
  });
});

describe('the typing delay', () => {
  it.each([
    [0, 1000],
    [0.5, 1500],
    [0.999, 1999],
  ])('with the random draw %s, answers after %i ms and not before', async (draw, ms) => {
    backEnd();
    await showPage();
    vi.spyOn(Math, 'random').mockReturnValue(draw);
    fireEvent.click(option('For Personal Use'));
    await advance(ms - 1);
    expect(screen.getByRole('status', { name: 'Typing' })).toBeInTheDocument();
    expect(botTexts()).toHaveLength(1);
    await advance(1);
    expect(screen.queryByRole('status', { name: 'Typing' })).toBeNull();
    expect(botTexts()).toHaveLength(2);
  });

  it('draws each delay anew', async () => {
    backEnd();
    await showPage();
    const random = vi.spyOn(Math, 'random').mockReturnValue(0);
    fireEvent.click(option('For Personal Use'));
    await advance(1000);
    random.mockReturnValue(0.9);
    fireEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await advance(1000);
    expect(within(document.body).queryByTestId('plans')).toBeNull();
    await advance(900);
    expect(screen.getByTestId('plans')).toBeInTheDocument();
    expect(random).toHaveBeenCalledTimes(2);
  });
});
