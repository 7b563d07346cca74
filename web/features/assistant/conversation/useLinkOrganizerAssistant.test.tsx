import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../app/store';
import { userThunks } from '../../../data/users/userSlice';
import type { Space } from '../../../data/records';
import { spacesActions } from '../../../data/spaces/spacesSlice';
import { installFakeApi, type FakeAnswer, type RecordedRequest } from '../../../test/fakeApi';
import { renderWithProviders } from '../../../test/renderWithProviders';
import type * as OpsModule from './conversationOps';
import LinkOrganizerAssistant from '../LinkOrganizerAssistant';
import type { ConversationContext, ValidatedLink } from './conversationTypes';

// The link and space operations are tested on their own; here they only
// record what the conversation hands them.
const ops = vi.hoisted(() => ({
  processLinks: vi.fn(),
  suggestSpaces: vi.fn(),
  selectSuggestedSpace: vi.fn(),
  saveValidatedLinks: vi.fn(),
  startMerge: vi.fn(),
  toggleMergeSelection: vi.fn(),
  mergeConfirmationStep: vi.fn(),
  mergeNameStep: vi.fn(),
}));

vi.mock('./conversationOps', async (importOriginal) => ({
  ...(await importOriginal<typeof OpsModule>()),
  processLinks: ops.processLinks,
  suggestSpaces: ops.suggestSpaces,
  selectSuggestedSpace: ops.selectSuggestedSpace,
  saveValidatedLinks: ops.saveValidatedLinks,
  startMerge: ops.startMerge,
  toggleMergeSelection: ops.toggleMergeSelection,
  mergeConfirmationStep: ops.mergeConfirmationStep,
  mergeNameStep: ops.mergeNameStep,
}));

const api = installFakeApi();

const jazz: Space = { id: 's1', title: 'Jazz', resources: [] };
const greeting = "Let's first pick space you want to save or create...";
const notUnderstood = "I'm sorry, I don't understand that command. Please try again.";

function streamBody(tokens: string[]): string {
  return [...tokens.map((token) => `data: ${JSON.stringify({ token })}`), 'data: [DONE]', ''].join(
    '\n',
  );
}

interface Backend {
  spaces?: Space[];
  intent?: (message: string) => string | undefined;
  reply?: (request: RecordedRequest) => FakeAnswer | Promise<FakeAnswer>;
}

function answerWith({ spaces = [], intent = () => undefined, reply }: Backend = {}) {
  api.answer = (request) => {
    if (request.method === 'GET' && request.url.startsWith('/spaces/user/u1'))
      return { status: 200, body: { success: true, data: spaces } };
    if (request.url === '/chat/classify') {
      const word = intent((request.body as { message: string }).message);
      return { status: 200, body: { success: true, data: word ? { intent: word } : {} } };
    }
    if (request.url === '/chat/stream')
      return reply ? reply(request) : { status: 200, body: streamBody(['Hello ', 'there']) };
    return undefined;
  };
}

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

function renderPanel(
  props: Partial<Parameters<typeof LinkOrganizerAssistant>[0]> = {},
  store = signedInStore(),
) {
  const onDiscover = vi.fn();
  const view = renderWithProviders(<LinkOrganizerAssistant onDiscover={onDiscover} {...props} />, {
    path: '/',
    store,
  });
  return { ...view, onDiscover };
}

const messageBox = () => screen.getByRole('textbox', { name: 'Message' });

/** Types into the message box and sends with Enter. */
function send(text: string) {
  fireEvent.change(messageBox(), { target: { value: text } });
  fireEvent.keyDown(messageBox(), { key: 'Enter' });
}

/** The user's spaces have been asked for (the tests' users have none: no opening, the box shows). */
const spacesLoaded = () =>
  waitFor(() => expect(api.requests.some((r) => r.url.startsWith('/spaces/user/u1'))).toBe(true));

const messageTexts = () =>
  [...document.querySelectorAll('.message .message-text')].map((node) => node.textContent);

const lastContext = (mock: ReturnType<typeof vi.fn>) =>
  mock.mock.calls.at(-1)![0] as ConversationContext;

beforeEach(() => {
  for (const mock of Object.values(ops)) mock.mockReset();
  answerWith();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('the opening', () => {
  it('greets as soon as the searchable spaces arrive, once, and loads them for the user', async () => {
    answerWith({ spaces: [jazz] });
    renderPanel();
    await screen.findByText(greeting);
    expect(messageTexts()).toEqual([greeting]);
    expect(api.requests.some((r) => r.url === '/spaces/user/u1?viewMode=search')).toBe(true);
    // The greeting's inline input replaces the message box.
    expect(screen.queryByRole('textbox', { name: 'Message' })).toBeNull();
    expect(screen.getByPlaceholderText('Enter space name')).toBeInTheDocument();
  });

  it('says nothing to a user without spaces and without a requested space', async () => {
    answerWith({ spaces: [] });
    renderPanel();
    await waitFor(() =>
      expect(api.requests.some((r) => r.url.startsWith('/spaces/user'))).toBe(true),
    );
    expect(messageTexts()).toEqual([]);
    expect(messageBox()).toHaveAttribute('placeholder', 'Type your message...');
  });

  it.each([
    [false, 'Please paste new link(s) for space "Jazz"...'],
    [true, 'Please paste a YouTube playlist or LinkedIn playlist for space "Jazz"...'],
  ])('asks for links for the current space (playlist mode %s)', async (playlist, text) => {
    answerWith({ spaces: [jazz] });
    const store = signedInStore();
    store.dispatch(spacesActions.setCurrentSpace(jazz));
    renderPanel({ isAddPlaylistMode: playlist }, store);
    await screen.findByText(text);
    expect(messageBox()).toHaveAttribute('placeholder', 'Paste new links here...');
  });

  it('in create mode ignores a current space other than the requested one', async () => {
    answerWith({ spaces: [jazz] });
    const store = signedInStore();
    store.dispatch(spacesActions.setCurrentSpace(jazz));
    renderPanel({ isCreateSpaceMode: true, currentSpaceId: 'other' }, store);
    await screen.findByText('What should we call your new space?');
  });

  it('in create mode opens on the requested space once it is loaded, before any list', async () => {
    const store = signedInStore();
    const view = renderPanel({ isCreateSpaceMode: true, currentSpaceId: 's1' }, store);
    expect(messageTexts()).toEqual([]);
    act(() => view.store.dispatch(spacesActions.setCurrentSpace(jazz)));
    await screen.findByText('Please paste new link(s) for space "Jazz"...');
  });
});

describe('routing an input', () => {
  async function chatting(backend?: Backend) {
    if (backend) answerWith(backend);
    const view = renderPanel();
    await spacesLoaded();
    // Any sentence without a command leaves the greeting for free chat.
    send('hi');
    await screen.findByText('Hello there');
    return view;
  }

  it.each([
    [
      'Create new space Reading list',
      'Got it! I\'ll create "Reading list". Now, please share your links with me - paste multiple or send one by one.',
      'Paste new links here...',
    ],
    [
      '/new',
      'Great! What would you like to search or name your new space?',
      'Enter your space name...',
    ],
    ['research papers', 'Got it! I\'ll search for "papers".', 'Enter your space name...'],
    ['search', 'Please provide a space name to search for.', 'Enter your space name...'],
    ['help', notUnderstood, 'Pick a command to begin...'],
    ['exit', notUnderstood, 'Pick a command to begin...'],
    ['cancel', notUnderstood, 'Pick a command to begin...'],
    [
      'rename to Jazz Theory',
      'Got it! I\'ll change the space name to "Jazz Theory". Let me check for similar existing spaces...',
      'Enter your space name...',
    ],
    [
      'rename',
      'I understand you want to change the space name. What would you like to call it instead?',
      'Enter your space name...',
    ],
  ])('%j answers %j', async (input, answer, placeholder) => {
    await chatting({ intent: (message) => (message === 'rename' ? 'rename space' : undefined) });
    send(input);
    await screen.findByText(answer);
    const texts = messageTexts();
    expect(texts[texts.lastIndexOf(input) + 1]).toBe(answer);
    expect(messageBox()).toHaveAttribute('placeholder', placeholder);
  });

  it('starts the search of a search command without a further suggestion step', async () => {
    await chatting();
    send('research papers');
    await waitFor(() => expect(ops.suggestSpaces).toHaveBeenCalledTimes(1));
    expect(ops.suggestSpaces.mock.calls[0]![1]).toBe('papers');
  });

  it('a rename looks for spaces like the new name', async () => {
    await chatting();
    send('rename to Jazz Theory');
    await waitFor(() => expect(ops.suggestSpaces).toHaveBeenCalledTimes(1));
    expect(ops.suggestSpaces.mock.calls[0]![1]).toBe('Jazz Theory');
  });

  it('hands "merge spaces" to the merge', async () => {
    await chatting();
    send('merge spaces');
    await waitFor(() => expect(ops.startMerge).toHaveBeenCalledTimes(1));
  });

  it.each([
    ['no answer', undefined, 'Great! What would you like to search or name your new space?'],
    ['an unknown word', 'wander', 'Hello there'],
  ])('"done" while chatting, the classifier giving %s', async (_, word, answer) => {
    await chatting({ intent: (message) => (message === 'done' ? word : undefined) });
    send('done');
    await waitFor(() => expect(messageTexts().at(-1)).toBe(answer));
    expect(
      api.requests.filter((r) => r.url === '/chat/classify').map((r) => r.body),
    ).toContainEqual({ agent: 'Quibbo', message: 'done' });
  });

  it('a failed classification falls back to the save words', async () => {
    answerWith();
    const classify = api.answer;
    api.answer = (request) =>
      request.url === '/chat/classify' ? { status: 500, body: {} } : classify(request);
    renderPanel();
    await spacesLoaded();
    send('create');
    await screen.findByText('Great! What would you like to search or name your new space?');
  });

  it('a classifier command outside the handled ones is not understood', async () => {
    await chatting({
      intent: (message) => (message === 'drop that one' ? 'delete space' : undefined),
    });
    send('drop that one');
    await screen.findByText(notUnderstood);
  });

  it('"confirm merge" while selecting reaches the confirmation step, not a new merge', async () => {
    await chatting();
    send('merge spaces');
    await waitFor(() => expect(ops.startMerge).toHaveBeenCalled());
    act(() => lastContext(ops.startMerge).update({ state: 'selecting_spaces_to_merge' }));
    send('confirm merge');
    await waitFor(() => expect(ops.mergeConfirmationStep).toHaveBeenCalledTimes(1));
    expect(ops.mergeConfirmationStep.mock.calls[0]!.slice(1, 3)).toEqual([
      'confirm merge',
      'confirm merge',
    ]);
    expect(ops.startMerge).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a name the classifier knows nothing of', 'Jazz, all of it', undefined],
    ['"yes"', 'yes', undefined],
    ['an input the classifier calls a command', 'yes', 'confirm merge'],
  ])(
    '%s while confirming a merge goes to the name step, not to free chat',
    async (_, input, word) => {
      await chatting({ intent: (message) => (message === input ? word : undefined) });
      send('merge spaces');
      await waitFor(() => expect(ops.startMerge).toHaveBeenCalled());
      act(() => lastContext(ops.startMerge).update({ state: 'confirming_merge' }));
      const streams = api.requests.filter((r) => r.url.includes('/chat/stream')).length;
      send(input);
      await waitFor(() => expect(ops.mergeNameStep).toHaveBeenCalledTimes(1));
      expect(ops.mergeNameStep.mock.calls[0]!.slice(1, 3)).toEqual([input, word]);
      expect(api.requests.filter((r) => r.url.includes('/chat/stream')).length).toBe(streams);
    },
  );
});

describe('the link step', () => {
  async function waitingForLinks() {
    renderPanel();
    await spacesLoaded();
    send('Create new space Reading list');
    await waitFor(() =>
      expect(messageBox()).toHaveAttribute('placeholder', 'Paste new links here...'),
    );
  }

  it('checks the links of a message without asking the classifier', async () => {
    await waitingForLinks();
    const classified = api.requests.filter((r) => r.url === '/chat/classify').length;
    let stateWhenChecked: string | undefined;
    ops.processLinks.mockImplementation((ctx: ConversationContext) => {
      stateWhenChecked = ctx.read().state;
    });
    send('look: https://a.example/one and https://b.example/two');
    await waitFor(() => expect(ops.processLinks).toHaveBeenCalledTimes(1));
    expect(ops.processLinks.mock.calls[0]![1]).toEqual([
      'https://a.example/one',
      'https://b.example/two',
    ]);
    expect(stateWhenChecked).toBe('processing_links');
    expect(api.requests.filter((r) => r.url === '/chat/classify')).toHaveLength(classified);
  });

  it('checks more links pasted once a batch is ready to save, not as free chat', async () => {
    await waitingForLinks();
    ops.processLinks.mockImplementation((ctx: ConversationContext) =>
      ctx.update({ state: 'ready_to_save' }),
    );
    send('https://a.example/one');
    await waitFor(() =>
      expect(messageBox()).toHaveAttribute('placeholder', 'Paste new links here...'),
    );
    await waitFor(() => expect(ops.processLinks).toHaveBeenCalledTimes(1));
    send('and https://b.example/two');
    await waitFor(() => expect(ops.processLinks).toHaveBeenCalledTimes(2));
    expect(ops.processLinks.mock.calls[1]![1]).toEqual(['https://b.example/two']);
    expect(api.requests.filter((r) => r.url.includes('/chat/stream'))).toHaveLength(0);
  });

  it('"done" saves every link validated so far', async () => {
    await waitingForLinks();
    const links: ValidatedLink[] = [
      {
        url: 'https://a.example',
        title: 'A',
        status: { isValid: true, isChecking: false, isAccessible: true },
        contentType: 'webpage',
        domain: 'a.example',
      },
    ];
    ops.processLinks.mockImplementation((ctx: ConversationContext) =>
      ctx.update({ validatedLinks: links, state: 'waiting_links' }),
    );
    send('https://a.example');
    await waitFor(() => expect(ops.processLinks).toHaveBeenCalled());
    send('DONE');
    await waitFor(() => expect(ops.saveValidatedLinks).toHaveBeenCalledTimes(1));
    expect(ops.saveValidatedLinks.mock.calls[0]![1]).toEqual(links);
  });

  it('asks again for links when a message has none', async () => {
    await waitingForLinks();
    send('hello there');
    await screen.findByText(
      "I didn't find any links in your message. Please share the links you'd like to add to your space, or type 'reset' to start it over.",
    );
  });

  it('refuses input while a check runs', async () => {
    await waitingForLinks();
    ops.processLinks.mockImplementation((ctx: ConversationContext) => {
      ctx.update({ processing: true });
      return new Promise(() => {});
    });
    send('https://a.example');
    await waitFor(() => expect(messageBox()).toBeDisabled());
    const before = messageTexts().length;
    fireEvent.click(screen.getByRole('button', { name: '/reset' }));
    expect(messageTexts()).toHaveLength(before);
  });
});

describe('resetting', () => {
  it.each(['reset', '/RESET'])('%j restores the greeting as the only message', async (word) => {
    renderPanel();
    await spacesLoaded();
    send('Create new space Reading list');
    await screen.findByText(/Got it! I'll create "Reading list"/);
    send(word);
    await waitFor(() => expect(messageTexts()).toEqual([greeting]));
  });

  it('forgets the space name, so a bare create asks for one', async () => {
    renderPanel();
    await spacesLoaded();
    send('Create new space Reading list');
    await screen.findByText(/Got it! I'll create "Reading list"/);
    send('https://a.example');
    await waitFor(() => expect(ops.processLinks).toHaveBeenCalled());
    send('/reset');
    await waitFor(() => expect(messageTexts()).toEqual([greeting]));
    fireEvent.change(screen.getByPlaceholderText('Enter space name'), { target: { value: 'x' } });
    fireEvent.keyDown(screen.getByPlaceholderText('Enter space name'), { key: 'Enter' });
    await waitFor(() => expect(ops.suggestSpaces).toHaveBeenCalled());
    expect(lastContext(ops.suggestSpaces).read()).toMatchObject({
      spaceName: '',
      validatedLinks: [],
      pickedSpace: undefined,
      state: 'waiting_title',
    });
  });

  it('drops a classifier answer that arrives after the reset', async () => {
    let answerIntent: (answer: FakeAnswer) => void = () => {};
    answerWith();
    const usual = api.answer;
    api.answer = (request) =>
      request.url === '/chat/classify'
        ? new Promise<FakeAnswer>((resolve) => (answerIntent = resolve))
        : usual(request);
    renderPanel();
    await spacesLoaded();
    send('what is this');
    await waitFor(() => expect(api.requests.some((r) => r.url === '/chat/classify')).toBe(true));
    send('reset');
    await waitFor(() => expect(messageTexts()).toEqual([greeting]));
    await act(async () => answerIntent({ status: 200, body: { success: true, data: {} } }));
    expect(messageTexts()).toEqual([greeting]);
    expect(api.requests.some((r) => r.url === '/chat/stream')).toBe(false);
  });
});

describe('timers', () => {
  // With the clock faked, only synchronous steps are awaited: the link step
  // of a waiting conversation runs without a pause, up to the check.
  async function scheduleDuringCheck() {
    const run = vi.fn();
    ops.processLinks.mockImplementation((ctx: ConversationContext) => ctx.schedule(1000, run));
    const view = renderPanel();
    await spacesLoaded();
    send('Create new space Reading list');
    await waitFor(() =>
      expect(messageBox()).toHaveAttribute('placeholder', 'Paste new links here...'),
    );
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    send('https://a.example');
    expect(ops.processLinks).toHaveBeenCalledTimes(1);
    return { ...view, run, ctx: lastContext(ops.processLinks) };
  }

  it('runs a scheduled step when its time comes', async () => {
    const { run } = await scheduleDuringCheck();
    act(() => vi.advanceTimersByTime(999));
    expect(run).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('cancels scheduled steps on reset', async () => {
    const { run } = await scheduleDuringCheck();
    send('reset');
    expect(messageTexts()).toEqual([greeting]);
    act(() => vi.advanceTimersByTime(5000));
    expect(run).not.toHaveBeenCalled();
  });

  it('cancels scheduled steps on unmount', async () => {
    const { run, unmount } = await scheduleDuringCheck();
    unmount();
    act(() => vi.advanceTimersByTime(5000));
    expect(run).not.toHaveBeenCalled();
  });

  it('ignores what an operation of an earlier round still delivers', async () => {
    const { router, ctx } = await scheduleDuringCheck();
    send('reset');
    expect(ctx.isCurrent()).toBe(false);
    act(() => {
      ctx.addBotMessage('late');
      ctx.update({ state: 'saving', spaceName: 'late' });
      ctx.navigate('/open-space/s1');
      ctx.schedule(10, () => ctx.navigate('/open-space/s1'));
      vi.advanceTimersByTime(10);
    });
    expect(messageTexts()).toEqual([greeting]);
    expect(router.state.location.pathname).toBe('/');
    vi.useRealTimers();
    // The new round is unaffected: the inline answer still searches.
    fireEvent.change(screen.getByPlaceholderText('Enter space name'), { target: { value: 'x' } });
    fireEvent.keyDown(screen.getByPlaceholderText('Enter space name'), { key: 'Enter' });
    await waitFor(() => expect(ops.suggestSpaces).toHaveBeenCalled());
    expect(lastContext(ops.suggestSpaces).read()).toMatchObject({
      spaceName: '',
      state: 'waiting_title',
    });
  });

  it('ignores what an operation of an unmounted panel still delivers', async () => {
    const { router, unmount, ctx } = await scheduleDuringCheck();
    unmount();
    expect(ctx.isCurrent()).toBe(false);
    ctx.navigate('/open-space/s1');
    expect(router.state.location.pathname).toBe('/');
  });
});

describe('free chat', () => {
  it('shows the reply and the apology of a failed one', async () => {
    answerWith({ reply: () => ({ status: 500, body: {} }) });
    renderPanel();
    await spacesLoaded();
    send('tell me a story');
    await screen.findByText(
      'Sorry, I encountered an error while processing your request. Please try again.',
    );
    expect(document.querySelector('.message.streaming')).toBeNull();
    expect(messageBox()).not.toBeDisabled();
  });

  it('sends only the current sentence, trimmed', async () => {
    renderPanel();
    await spacesLoaded();
    send('  tell me a story  ');
    await screen.findByText('Hello there');
    const stream = api.requests.find((r) => r.url === '/chat/stream');
    expect(stream?.body).toEqual({ messages: [{ role: 'user', content: 'tell me a story' }] });
  });

  it('offers a playlist that a reply names and checks it only when asked, without saving', async () => {
    const url = 'https://www.youtube.com/playlist?list=PL123';
    answerWith({
      reply: () => ({
        status: 200,
        body: streamBody(['Here ', 'you go ', '[EXTRACT_', `PLAYLIST: ${url} ]`]),
      }),
    });
    renderPanel();
    await spacesLoaded();
    send('my playlist please');
    const offer = await screen.findByRole('button', { name: /check playlist links/i });
    expect(ops.processLinks).not.toHaveBeenCalled();
    fireEvent.click(offer);
    await waitFor(() => expect(ops.processLinks).toHaveBeenCalledTimes(1));
    expect(ops.processLinks.mock.calls[0]!.slice(1)).toEqual([
      [url],
      { autoSave: false, turn: expect.any(Number) },
    ]);
    expect(within(document.body).getAllByText(url, { exact: false }).length).toBeGreaterThan(0);
  });

  it('refuses input while a reply is read', async () => {
    answerWith({ reply: () => new Promise(() => {}) });
    renderPanel();
    await spacesLoaded();
    send('tell me a story');
    await waitFor(() => expect(messageBox()).toBeDisabled());
    expect(document.querySelector('.message.ai.streaming')).not.toBeNull();
    for (const command of ['/new', '/search', '/reset'])
      expect(screen.getByRole('button', { name: command })).toBeDisabled();
    expect(screen.getByTitle('Send message')).toBeDisabled();
  });
});
