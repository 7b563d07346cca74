import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../app/store';
import { userThunks } from '../../data/users/userSlice';
import type { Space } from '../../data/records';
import { spacesActions } from '../../data/spaces/spacesSlice';
import { installFakeApi } from '../../test/fakeApi';
import { renderWithProviders } from '../../test/renderWithProviders';
import type * as OpsModule from './conversation/conversationOps';
import type { AssistantState, ConversationContext } from './conversation/conversationTypes';
import LinkOrganizerAssistant, { inputPlaceholder, quickSaveLabel } from './LinkOrganizerAssistant';

const ops = vi.hoisted(() => ({ processLinks: vi.fn(), saveValidatedLinks: vi.fn() }));
vi.mock('./conversation/conversationOps', async (importOriginal) => ({
  ...(await importOriginal<typeof OpsModule>()),
  processLinks: ops.processLinks,
  saveValidatedLinks: ops.saveValidatedLinks,
}));

const api = installFakeApi();

const jazz: Space = {
  id: 's1',
  title: 'Jazz',
  resources: [
    { id: 'r1', title: 'Blue in Green', link: 'https://a.example/blue', resourceType: 'webpage' },
  ],
};

function signedInStore() {
  const store = createAppStore();
  store.dispatch(
    userThunks.getUserProfile.fulfilled(
      { id: 'u1', email: 'reader@example.test', name: 'Reader', createdAt: '2026-01-01' },
      'load',
      'reader@example.test',
    ),
  );
  return store;
}

function renderPanel(props: { onClose?: () => void; spaces?: Space[]; current?: Space } = {}) {
  api.answer = (request) =>
    request.url.startsWith('/spaces/user/u1')
      ? { status: 200, body: { success: true, data: props.spaces ?? [] } }
      : undefined;
  const store = signedInStore();
  if (props.current) store.dispatch(spacesActions.setCurrentSpace(props.current));
  return renderWithProviders(
    [
      {
        path: '/somewhere',
        element: <LinkOrganizerAssistant onDiscover={() => {}} onClose={props.onClose} />,
      },
      { path: '/', element: <p>home</p> },
    ],
    { path: '/somewhere', store },
  );
}

const messageBox = () => screen.getByRole('textbox', { name: 'Message' });

beforeEach(() => {
  ops.processLinks.mockReset();
  ops.saveValidatedLinks.mockReset();
});

describe('the message box', () => {
  it.each<[AssistantState, string]>([
    ['waiting_title', 'Enter your space name...'],
    ['waiting_links', 'Paste new links here...'],
    ['ready_to_save', 'Paste new links here...'],
    ['chatting', 'Pick a command to begin...'],
    ['greeting', 'Type your message...'],
    ['adding_to_existing', 'Type your message...'],
    ['confirming_merge', 'Type your message...'],
  ])('in %s reads %j', (state, placeholder) => {
    expect(inputPlaceholder(state)).toBe(placeholder);
  });

  it('sends with Enter, keeps Shift+Enter for a new line and needs text to send', async () => {
    const user = userEvent.setup();
    renderPanel();
    const send = screen.getByTitle('Send message');
    expect(send).toBeDisabled();
    await user.type(messageBox(), '   ');
    expect(send).toBeDisabled();
    await user.clear(messageBox());
    await user.type(messageBox(), '/new Reading{Shift>}{Enter}{/Shift}list');
    expect(messageBox()).toHaveValue('/new Reading\nlist');
    expect(send).toBeEnabled();
    await user.type(messageBox(), '{Enter}');
    await screen.findByText(/Got it! I'll create "Reading\s+list"/);
    expect(messageBox()).toHaveValue('');
    expect(messageBox()).toHaveAttribute('placeholder', 'Paste new links here...');
  });

  it.each(['/new', '/search'])(
    'the %s button puts the command and a blank in the box, caret at the end',
    async (command) => {
      const user = userEvent.setup();
      renderPanel();
      await user.click(screen.getByRole('button', { name: command }));
      const box = messageBox() as HTMLTextAreaElement;
      expect(box).toHaveValue(`${command} `);
      expect(box).toHaveFocus();
      expect(box.selectionStart).toBe(command.length + 1);
      expect(box.selectionEnd).toBe(command.length + 1);
    },
  );

  it('the /reset button resets at once', async () => {
    const user = userEvent.setup();
    renderPanel();
    await user.type(messageBox(), '/new Reading list{Enter}');
    await screen.findByText(/Got it! I'll create "Reading list"/);
    await user.click(screen.getByRole('button', { name: '/reset' }));
    const texts = [...document.querySelectorAll('.message-text')].map((n) => n.textContent);
    expect(texts).toEqual(["Let's first pick space you want to save or create..."]);
  });

  it('gives each command button its tooltip', () => {
    renderPanel();
    expect(screen.getByRole('button', { name: '/new' })).toHaveAttribute(
      'data-tooltip',
      '/new [space name]\nCreate a new space for organizing links',
    );
    expect(screen.getByRole('button', { name: '/reset' })).toHaveAttribute(
      'data-tooltip',
      '/reset \nReset this dialog',
    );
  });
});

describe('the inline input', () => {
  it('sends its text after the message command and empties itself', async () => {
    const user = userEvent.setup();
    renderPanel({ spaces: [jazz] });
    const input = await screen.findByLabelText('Please enter a space name here.');
    const submit = screen.getByRole('button', { name: 'Submit' });
    expect(submit).toBeDisabled();
    await user.type(input, 'Jazz{Enter}');
    expect(input).toHaveValue('');
    // The search command with the typed name; the box comes back with the answer.
    await screen.findByText('search space Jazz');
    await screen.findByText('Got it! I\'ll search for "Jazz".');
  });
});

describe('saving from the panel', () => {
  it.each([
    ['ready_to_create', 2, false, false, '🚀 Create Space (2 links)'],
    ['ready_to_save', 1, false, false, '🚀 Create Space (1 links)'],
    ['adding_to_existing', 3, false, true, '🔄 Update Space'],
    ['ready_to_create', 2, true, false, undefined],
    ['ready_to_create', 0, false, false, undefined],
    ['waiting_links', 2, false, false, undefined],
    ['saving', 2, false, true, undefined],
  ] as const)(
    'in %s with %i links (automatic save %s, picked %s) offers %j',
    (state, validatedLinkCount, autoSaving, hasPickedSpace, label) => {
      expect(quickSaveLabel({ state, validatedLinkCount, autoSaving, hasPickedSpace })).toBe(label);
    },
  );

  it('shows the progress line while a check runs, then the summary with its save button', async () => {
    let finish: () => void = () => {};
    ops.processLinks.mockImplementation(
      (ctx: ConversationContext) =>
        new Promise<void>((resolve) => {
          ctx.update({ processing: true });
          ctx.addBotMessage('Perfect! I found 1 link. Let me validate it...', {
            processingLinks: true,
          });
          finish = () => {
            const links = [
              {
                url: 'https://b.example/x',
                title: 'B.example Link',
                status: { isValid: true, isChecking: false, isAccessible: true },
                contentType: 'webpage' as const,
                domain: 'b.example',
              },
            ];
            ctx.update({ processing: false, state: 'ready_to_create', validatedLinks: links });
            ctx.addBotMessage('✨ summary', { validatedLinks: links });
            resolve();
          };
        }),
    );
    const user = userEvent.setup();
    renderPanel();
    await user.type(messageBox(), '/new Reading list{Enter}');
    await screen.findByText(/Got it! I'll create "Reading list"/);
    await user.type(messageBox(), 'https://b.example/x{Enter}');
    await screen.findByText('Analyzing and organizing your links...');
    expect(messageBox()).toBeDisabled();
    act(() => finish());
    expect(screen.queryByText('Analyzing and organizing your links...')).toBeNull();
    const save = screen.getByRole('button', { name: '🚀 Create Space (1 links)' });
    expect(document.querySelector('.validated-link .link-url')).toHaveTextContent(
      'https://b.example/x',
    );
    await user.click(save);
    expect(ops.saveValidatedLinks).toHaveBeenCalledTimes(1);
    expect(ops.saveValidatedLinks.mock.calls[0]![1]).toHaveLength(1);
  });

  it('on a picked space offers the update of all its links, the space own first', async () => {
    const user = userEvent.setup();
    const view = renderPanel({ spaces: [jazz], current: jazz });
    await screen.findByText('Please paste new link(s) for space "Jazz"...');
    ops.processLinks.mockImplementation((ctx: ConversationContext) => {
      const added = {
        url: 'https://c.example',
        title: 'C.example Link',
        status: { isValid: true, isChecking: false, isAccessible: true },
        contentType: 'webpage' as const,
        domain: 'c.example',
      };
      ctx.update({
        state: 'ready_to_create',
        validatedLinks: [...ctx.read().validatedLinks, added],
      });
      ctx.addBotMessage('✨ summary', { validatedLinks: [added] });
    });
    await user.type(messageBox(), 'https://c.example{Enter}');
    await user.click(await screen.findByRole('button', { name: '🔄 Update Space' }));
    const sent = ops.saveValidatedLinks.mock.calls[0]![1] as { url: string }[];
    expect(sent.map((link) => link.url)).toEqual(['https://a.example/blue', 'https://c.example']);
    expect(view.store.getState().spaces.currentSpace?.id).toBe('s1');
  });
});

describe('the close button', () => {
  it('calls onClose when given', async () => {
    const onClose = vi.fn();
    renderPanel({ onClose });
    fireEvent.click(screen.getByRole('button', { name: 'close' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('goes home without it', async () => {
    const { router } = renderPanel();
    fireEvent.click(screen.getByRole('button', { name: 'close' }));
    await waitFor(() => expect(router.state.location.pathname).toBe('/'));
  });
});

describe('user data', () => {
  it('is shown as text', async () => {
    const user = userEvent.setup();
    renderPanel();
    await user.type(messageBox(), '<img src=x onerror=alert(1)>{Enter}');
    expect(await screen.findByText('<img src=x onerror=alert(1)>')).toBeInTheDocument();
    expect(document.querySelector('.message-text img')).toBeNull();
  });
});
