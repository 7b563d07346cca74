import { fireEvent, screen, waitFor } from '@testing-library/react';
import toast from 'react-hot-toast';
import { act } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../../app/store';
import type { Space } from '../../../data/records';
import { spacesActions } from '../../../data/spaces/spacesSlice';
import { userThunks } from '../../../data/users/userSlice';
import { installFakeApi, type FakeAnswer, type RecordedRequest } from '../../../test/fakeApi';
import { renderWithProviders } from '../../../test/renderWithProviders';
import LinkOrganizerAssistant from '../LinkOrganizerAssistant';
import { mergeLeavesLinksText, notUnderstoodText } from './conversationMachine';

// Whole conversations, with the real link and space operations; only the
// back end is faked. Links are of a trusted service, so no probe is sent.

const api = installFakeApi();

const video = (id: string) => `https://www.youtube.com/watch?v=${id.padEnd(11, 'x')}`;
const resource = (id: string, link: string) => ({
  id,
  title: id,
  link,
  resourceType: 'youtube' as const,
});
const bio: Space = {
  id: 's1',
  title: 'Bio',
  resourceCount: 1,
  resources: [resource('r1', video('bio'))],
};
const chem: Space = {
  id: 's2',
  title: 'Chem',
  resourceCount: 1,
  resources: [resource('r2', video('chem'))],
};

let createAnswers: FakeAnswer[] = [];
let addAnswers: FakeAnswer[] = [];

function backEnd(spaces: Space[], searchable: Space[] = []) {
  createAnswers = [];
  addAnswers = [];
  api.answer = (request: RecordedRequest) => {
    const one = spaces.find((space) => request.url === `/spaces/${space.id}`);
    if (request.method === 'GET' && one) return { status: 200, body: one };
    if (request.method === 'PUT' && request.url.endsWith('/links'))
      return addAnswers.shift() ?? { status: 200, body: { addedCount: 1 } };
    // Without searchable spaces there is no greeting and the message box
    // shows; the user's own spaces are there to merge.
    if (request.method === 'GET' && request.url.startsWith('/spaces/user/u1'))
      return {
        status: 200,
        body: { success: true, data: request.url.includes('viewMode=all') ? spaces : searchable },
      };
    if (request.url === '/chat/classify') return { status: 200, body: { success: true, data: {} } };
    if (request.url === '/chat/stream')
      return { status: 200, body: 'data: {"token":"Hello there"}\ndata: [DONE]\n' };
    if (request.method === 'POST' && request.url === '/spaces')
      return createAnswers.shift() ?? { status: 200, body: { id: 'n1' } };
    return undefined;
  };
}

function renderPanel(current?: Space, { isAddPlaylistMode = false } = {}) {
  const store = createAppStore();
  store.dispatch(
    userThunks.getUserProfile.fulfilled(
      { id: 'u1', email: 'reader@example.test', name: 'Reader', createdAt: '2026-01-01' },
      'load',
      'reader@example.test',
    ),
  );
  if (current) store.dispatch(spacesActions.setCurrentSpace(current));
  return renderWithProviders(
    <LinkOrganizerAssistant onDiscover={() => {}} isAddPlaylistMode={isAddPlaylistMode} />,
    {
      path: '/',
      store,
    },
  );
}

const messageBox = () => screen.getByRole('textbox', { name: 'Message' });

/** Sends a text once the box takes input again. */
async function send(text: string) {
  await waitFor(() => expect(messageBox()).toBeEnabled());
  fireEvent.change(messageBox(), { target: { value: text } });
  fireEvent.keyDown(messageBox(), { key: 'Enter' });
}

const creations = () =>
  api.requests.filter((request) => request.method === 'POST' && request.url === '/spaces');
const sentUrls = (request: RecordedRequest) =>
  (request.body as { resources: { url: string }[] }).resources.map((entry) => entry.url);

// A save, and the navigation after it, wait for real timers of up to 3 s
// (`mergedNavigationDelayMs`): ten times that, so a busy machine's late
// timer still ends the wait by its state.
const saveSoon = { timeout: 40000 };

/** The back end holds its answers to the requests `which` picks until released. */
function holding(which: (request: RecordedRequest) => boolean) {
  const base = api.answer;
  const held: (() => void)[] = [];
  api.answer = (request) => {
    const answer = base(request);
    if (!which(request)) return answer;
    return new Promise<FakeAnswer>((resolve) =>
      held.push(() => resolve((answer as FakeAnswer) ?? { status: 200, body: {} })),
    );
  };
  return {
    count: () => held.length,
    release: () => held.splice(0).forEach((resolve) => resolve()),
  };
}

const isCreation = (request: RecordedRequest) =>
  request.method === 'POST' && request.url === '/spaces';
const isAddition = (request: RecordedRequest) =>
  request.method === 'PUT' && request.url.endsWith('/links');
const isExtraction = (request: RecordedRequest) => request.url === '/spaces/extract-playlist';
const playlist = 'https://www.youtube.com/playlist?list=PLheld';

beforeEach(() => backEnd([bio, chem]));

describe('a merge', () => {
  it.each(['Research notes', 'Merge of Bio', 'Change to Chem', 'My new space'])(
    'named %j completes under that name',
    async (name) => {
      renderPanel();
      await send('merge spaces');
      fireEvent.click(await screen.findByText('Bio'));
      fireEvent.click(screen.getByText('Chem'));
      await send('confirm merge');
      await screen.findByText(/What would you like to name the new merged space\?/);
      await send(name);
      await screen.findByText(new RegExp(`Into a new space called "${name}"`));
      await send('yes');
      await screen.findByText(new RegExp(`🎉 Success! Created "${name}" with 2 unique resources`));
      expect(creations()).toHaveLength(1);
      expect(creations()[0]!.body).toMatchObject({ title: name });
    },
  );

  it('opens the merged space even when the conversation is reset meanwhile', async () => {
    const { router } = renderPanel();
    await send('merge spaces');
    fireEvent.click(await screen.findByText('Bio'));
    fireEvent.click(screen.getByText('Chem'));
    await send('confirm merge');
    await send('yes');
    await screen.findByText(/🎉 Success! Created "Merged Space"/);
    await send('reset');
    await screen.findByText("Let's first pick space you want to save or create...");
    await waitFor(() => expect(router.state.location.pathname).toBe('/open-space/n1'), saveSoon);
  });
});

describe('saving links', () => {
  async function waitingForLinks() {
    renderPanel();
    await send('Create new space Reading');
    await screen.findByText(/Got it! I'll create "Reading"/);
  }

  it('after a failed creation saves the earlier links with the next ones', async () => {
    await waitingForLinks();
    createAnswers = [{ status: 500, body: {} }];
    await send(video('one'));
    await screen.findByText(/something went wrong while creating your space/, {}, saveSoon);
    await send(video('two'));
    await waitFor(() => expect(creations()).toHaveLength(2), saveSoon);
    expect(sentUrls(creations()[1]!)).toEqual([video('one'), video('two')]);
    await screen.findByText(/has been created successfully with 2 links/);
  });

  it('after a failed creation saves the same link pasted again, not as a duplicate', async () => {
    await waitingForLinks();
    createAnswers = [{ status: 500, body: {} }];
    await send(video('one'));
    await screen.findByText(/something went wrong while creating your space/, {}, saveSoon);
    await send(video('one'));
    await waitFor(() => expect(creations()).toHaveLength(2), saveSoon);
    expect(sentUrls(creations()[1]!)).toEqual([video('one')]);
    await screen.findByText(/has been created successfully with 1 links/);
    expect(screen.queryByText(/Duplicate/)).toBeNull();
    expect(screen.queryByText(/No valid links found/)).toBeNull();
  });

  it('"/new Bar" on an opened space creates "Bar" with the next link and adds nothing to the space', async () => {
    backEnd([bio, chem], [bio]);
    const { router } = renderPanel(bio);
    await screen.findByText('Please paste new link(s) for space "Bio"...');
    // One link the space holds already: the batch ends in its summary, not in a save.
    await send(`${video('bio')} ${video('one')}`);
    await screen.findByText(/✅ 1 links are valid/);
    await send('/new Bar');
    await screen.findByText(
      'Got it! I\'ll create "Bar". Now, please share your links with me - paste multiple or send one by one.',
    );
    await send(video('two'));
    await waitFor(() => expect(creations()).toHaveLength(1), saveSoon);
    expect(creations()[0]!.body).toMatchObject({ title: 'Bar' });
    expect(sentUrls(creations()[0]!)).toEqual([video('two')]);
    expect(api.requests.filter((request) => request.method === 'PUT')).toEqual([]);
    await waitFor(() => expect(router.state.location.pathname).toBe('/open-space/n1'), saveSoon);
  });

  it('a user without spaces keeps the conversation, the input disabled, until the new space opens', async () => {
    const { router } = renderPanel();
    await send('Create new space Reading');
    await send(video('one'));
    await screen.findByText(/Your space "Reading" has been created successfully/, {}, saveSoon);
    expect(messageBox()).toBeDisabled();
    await waitFor(() => expect(router.state.location.pathname).toBe('/open-space/n1'), saveSoon);
    const texts = [...document.querySelectorAll('.message .message-text')].map(
      (node) => node.textContent,
    );
    expect(texts.slice(0, 2)).toEqual([
      'Create new space Reading',
      'Got it! I\'ll create "Reading". Now, please share your links with me - paste multiple or send one by one.',
    ]);
    expect(texts.at(-1)).toMatch(/has been created successfully with 1 links/);
    expect(messageBox()).toBeDisabled();
  });

  it('a reset within the second before the automatic save still saves the accepted links', async () => {
    await waitingForLinks();
    await send(video('one'));
    await screen.findByText('Perfect! I found 1 link. Let me validate it...');
    await send('reset');
    await waitFor(() => expect(creations()).toHaveLength(1), saveSoon);
    expect(creations()[0]!.body).toMatchObject({ title: 'Reading' });
    expect(sentUrls(creations()[0]!)).toEqual([video('one')]);
  });

  it('a batch with nothing new to save says what to do next and takes other links', async () => {
    backEnd([bio, chem], [bio]);
    renderPanel(bio);
    await screen.findByText('Please paste new link(s) for space "Bio"...');
    await send(video('bio'));
    await screen.findByText(/✅ 0 links are valid/);
    await screen.findByText(
      "No valid links found. Please share new links, or type 'reset' to start it over.",
    );
    await send(video('new'));
    await waitFor(() =>
      expect(screen.getAllByText('Perfect! I found 1 link. Let me validate it...')).toHaveLength(2),
    );
    expect(screen.queryByText('Hello there')).toBeNull();
  });
});

describe('after a message that names where the links go, the next save goes there', () => {
  const additions = () => api.requests.filter((request) => request.method === 'PUT');

  afterEach(() => {
    vi.useRealTimers();
  });

  /** "Add Links" on the space "Bio"; the searchable spaces are Bio and Chem. */
  async function onBio() {
    backEnd([bio, chem], [bio, chem]);
    const view = renderPanel(bio);
    await screen.findByText('Please paste new link(s) for space "Bio"...');
    return view;
  }

  /** A batch with a link Bio holds ends in its summary; commands are read again. */
  async function summedUp() {
    await send(`${video('bio')} ${video('one')}`);
    await screen.findByText(/✅ 1 links are valid/);
  }

  /** The one creation made, by title and links; nothing added to Bio. */
  async function createdOnly(title: string, urls: string[]) {
    await waitFor(() => expect(creations()).toHaveLength(1), saveSoon);
    expect(creations()[0]!.body).toMatchObject({ title });
    expect(sentUrls(creations()[0]!)).toEqual(urls);
    expect(additions()).toEqual([]);
  }

  it.each([[['/search Physics']], [['/search', 'Physics']]])(
    'a search %j that finds nothing makes the space it calls a great name',
    async (inputs) => {
      await onBio();
      await summedUp();
      for (const input of inputs) await send(input);
      await screen.findByText(/Perfect! "Physics" is a great name/);
      await send(video('two'));
      await createdOnly('Physics', [video('two')]);
    },
  );

  it('"Or create new space" under suggestions that hold the opened space makes a new space', async () => {
    await onBio();
    await summedUp();
    await send('/search Bio');
    fireEvent.click(await screen.findByRole('button', { name: 'Or create new space - "Bio"' }));
    await screen.findByText(/Got it! I'll create "Bio"/);
    await send(video('two'));
    await createdOnly('Bio', [video('two')]);
  });

  it('a bare "/new" on the opened space makes the new space it announces', async () => {
    await onBio();
    await summedUp();
    await send('/new');
    await screen.findByText(/Got it! I'll create "Bio"/);
    await send(video('two'));
    await createdOnly('Bio', [video('two')]);
  });

  it.each([
    ['/new Bar', /Got it! I'll create "Bar"/],
    ['rename to Bar', /Perfect! "Bar" is a great name/],
  ])(
    'after %j a link the opened space holds is no duplicate for the new space',
    async (input, answer) => {
      await onBio();
      await summedUp();
      await send(input);
      await screen.findByText(answer);
      await send(video('bio'));
      await createdOnly('Bar', [video('bio')]);
      // Only the first batch, for Bio, found it a duplicate.
      expect(screen.getAllByText(/Duplicate/)).toHaveLength(1);
    },
  );

  it('after "/new Bar" the summary\'s quick save sends only the links given for "Bar"', async () => {
    await onBio();
    await summedUp();
    await send('/new Bar');
    await screen.findByText(/Got it! I'll create "Bar"/);
    await send(`${video('two')} http://[bad`);
    await screen.findByText(/❌ 1 links had issues/);
    // The button under the last summary counts the links given for "Bar".
    const quickSave = screen.getAllByRole('button', { name: /Create Space/ }).at(-1)!;
    expect(quickSave).toHaveTextContent('🚀 Create Space (1 links)');
    fireEvent.click(quickSave);
    await createdOnly('Bar', [video('two')]);
  });

  it('"/new Bar" within the second before the automatic save makes "Bar" with the link', async () => {
    await onBio();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    sendNow(video('one'));
    // The check ends without a timer; the automatic save is then one second away.
    await settle(() => expect(messageBox()).toBeEnabled());
    sendNow('/new Bar');
    await settle(() => expect(screen.getByText(/Got it! I'll create "Bar"/)).toBeInTheDocument());
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await settle(() => expect(creations()).toHaveLength(1));
    expect(creations()[0]!.body).toMatchObject({ title: 'Bar' });
    expect(sentUrls(creations()[0]!)).toEqual([video('one')]);
    expect(additions()).toEqual([]);
  });

  it('a space picked after a failed creation receives only the links given for it', async () => {
    backEnd([bio, chem], [bio, chem]);
    renderPanel();
    const nameBox = await screen.findByPlaceholderText('Enter space name');
    fireEvent.change(nameBox, { target: { value: 'Reading' } });
    fireEvent.keyDown(nameBox, { key: 'Enter' });
    await screen.findByText(/Perfect! "Reading" is a great name/);
    createAnswers = [{ status: 500, body: {} }];
    await send(video('one'));
    await screen.findByText(/something went wrong while creating your space/, {}, saveSoon);
    await send('/search Bio');
    fireEvent.click(await screen.findByText('Bio', { selector: '.space-name' }));
    await screen.findByText(/Great choice! Space "Bio" is selected/);
    await send(video('two'));
    await waitFor(() => expect(additions()).toHaveLength(1), saveSoon);
    expect(additions()[0]!.url).toBe('/spaces/s1/links');
    expect(sentUrls(additions()[0]!)).toEqual([video('two')]);
    expect(creations()).toHaveLength(1);
  });

  it('an addition the back end answers with nothing added is not reported as a success', async () => {
    const { router } = await onBio();
    addAnswers = [{ status: 200, body: { ...bio, addedCount: 0 } }];
    await send(video('one'));
    await screen.findByText(/Nothing new was added to "Bio"/, {}, saveSoon);
    expect(screen.queryByText(/🎉 Success!/)).toBeNull();
    expect(router.state.location.pathname).toBe('/');
    expect(additions()).toHaveLength(1);
  });
});

describe('a merge with a free-text turn between the picks', () => {
  it('reaches the confirmation on "confirm merge" and merges', async () => {
    renderPanel();
    await send('/merge');
    fireEvent.click(await screen.findByText('Bio'));
    await screen.findByText(/Added "Bio" to merge selection!/);
    await send('hello');
    await screen.findByText('Hello there');
    fireEvent.click(screen.getByText('Chem'));
    await screen.findByText(/Type "confirm merge" when ready/);
    await send('confirm merge');
    await screen.findByText(/What would you like to name the new merged space\?/);
    await send('yes');
    await screen.findByText(/🎉 Success! Created "Merged Space" with 2 unique resources/);
    expect(creations()).toHaveLength(1);
    expect(creations()[0]!.body).toMatchObject({ title: 'Merged Space' });
  });
});

describe('an answer belongs to the turn that asked for it', () => {
  const additions = () => api.requests.filter((request) => request.method === 'PUT');

  it('the late classification of "thanks a lot" after "/new Bar" leaves the links going to "Bar"', async () => {
    backEnd([bio, chem], [bio]);
    renderPanel(bio);
    await screen.findByText('Please paste new link(s) for space "Bio"...');
    await send(`${video('bio')} ${video('one')}`);
    await screen.findByText(/✅ 1 links are valid/);
    const classifier = holding(
      (request) =>
        request.url === '/chat/classify' &&
        (request.body as { message: string }).message === 'thanks a lot',
    );
    await send('thanks a lot');
    await waitFor(() => expect(classifier.count()).toBe(1));
    await send('/new Bar');
    await screen.findByText(/Got it! I'll create "Bar"/);
    await act(async () => classifier.release());
    await send(video('two'));
    await waitFor(() => expect(creations()).toHaveLength(1), saveSoon);
    expect(creations()[0]!.body).toMatchObject({ title: 'Bar' });
    expect(sentUrls(creations()[0]!)).toEqual([video('two')]);
    expect(screen.queryByText('Hello there')).toBeNull();
    expect(api.requests.some((request) => request.url === '/chat/stream')).toBe(false);
  });

  it('of two suggestions clicked one after the other, the links go to the second', async () => {
    backEnd([bio, chem], [bio, chem]);
    const loads = holding((request) => request.method === 'GET' && request.url === '/spaces/s1');
    renderPanel();
    const nameBox = await screen.findByPlaceholderText('Enter space name');
    fireEvent.change(nameBox, { target: { value: 'Bio Chem' } });
    fireEvent.keyDown(nameBox, { key: 'Enter' });
    fireEvent.click(await screen.findByText('Bio', { selector: '.space-name' }));
    await waitFor(() => expect(loads.count()).toBe(1));
    fireEvent.click(screen.getByText('Chem', { selector: '.space-name' }));
    await screen.findByText(/Great choice! Space "Chem" is selected/);
    await act(async () => loads.release());
    await send(video('two'));
    await waitFor(() => expect(additions()).toHaveLength(1), saveSoon);
    expect(additions()[0]!.url).toBe('/spaces/s2/links');
    expect(screen.queryByText(/Great choice! Space "Bio" is selected/)).toBeNull();
  });
});

describe('a command is a command in every state', () => {
  const additions = () => api.requests.filter((request) => request.method === 'PUT');

  it.each([
    ['right after the opening', false],
    ['after a summary', true],
  ])(
    '"/new Bar" with a link on an opened space %s makes "Bar" with that link',
    async (_, summed) => {
      backEnd([bio, chem], [bio]);
      renderPanel(bio);
      await screen.findByText('Please paste new link(s) for space "Bio"...');
      if (summed) {
        await send(`${video('bio')} ${video('one')}`);
        await screen.findByText(/✅ 1 links are valid/);
      }
      await send(`/new Bar ${video('two')}`);
      await screen.findByText(
        'Got it! I\'ll create "Bar". Now, please share your links with me - paste multiple or send one by one.',
      );
      await waitFor(() => expect(creations()).toHaveLength(1), saveSoon);
      expect(creations()[0]!.body).toMatchObject({ title: 'Bar' });
      expect(sentUrls(creations()[0]!)).toEqual([video('two')]);
      expect(additions()).toEqual([]);
    },
  );

  it.each([
    ['/search Chem', /I found 1 existing spaces that might be similar to "Chem"/],
    ['/rename Chem', /I'll change the space name from "Bio" to "Chem"/],
  ])(
    '%j with a link on an opened space saves the link into the space picked from the suggestions',
    async (command, answer) => {
      backEnd([bio, chem], [bio, chem]);
      renderPanel(bio);
      await screen.findByText('Please paste new link(s) for space "Bio"...');
      await send(`${command} ${video('two')}`);
      await screen.findByText(answer);
      fireEvent.click(await screen.findByText('Chem', { selector: '.space-name' }));
      await screen.findByText(/Great choice! Space "Chem" is selected/);
      await waitFor(() => expect(additions()).toHaveLength(1), saveSoon);
      expect(additions()[0]!.url).toBe('/spaces/s2/links');
      expect(sentUrls(additions()[0]!)).toEqual([video('two')]);
      expect(creations()).toEqual([]);
    },
  );

  it('a link pasted under the suggestions goes with the links of the search into the space picked', async () => {
    backEnd([bio, chem], [bio, chem]);
    renderPanel(bio);
    await screen.findByText('Please paste new link(s) for space "Bio"...');
    await send(`/search Chem ${video('two')}`);
    await screen.findByText("I'll keep your 1 link for the space you pick.");
    await send(video('three'));
    await screen.findByText("I'll keep your 2 links for the space you pick.");
    fireEvent.click(screen.getByText('Chem', { selector: '.space-name' }));
    await waitFor(() => expect(additions()).toHaveLength(1), saveSoon);
    expect(additions()[0]!.url).toBe('/spaces/s2/links');
    expect(sentUrls(additions()[0]!)).toEqual([video('two'), video('three')]);
    expect(api.requests.some((request) => request.url === '/chat/stream')).toBe(false);
  });

  it('a bare "/rename" with a link keeps the link for the space picked once the name is given', async () => {
    backEnd([bio, chem], [bio, chem]);
    renderPanel(bio);
    await screen.findByText('Please paste new link(s) for space "Bio"...');
    await send(`/rename ${video('two')}`);
    await screen.findByText(/What would you like to call it instead\?/);
    await send('Chem');
    await screen.findByText("I'll keep your 1 link for the space you pick.");
    fireEvent.click(await screen.findByText('Chem', { selector: '.space-name' }));
    await waitFor(() => expect(additions()).toHaveLength(1), saveSoon);
    expect(additions()[0]!.url).toBe('/spaces/s2/links');
    expect(sentUrls(additions()[0]!)).toEqual([video('two')]);
    expect(creations()).toEqual([]);
  });

  it('a second "/search" under suggestions searches for its term only', async () => {
    backEnd([bio, chem], [bio, chem]);
    renderPanel(bio);
    await screen.findByText('Please paste new link(s) for space "Bio"...');
    await send('/search Bio');
    await screen.findByText(/similar to "Bio"/);
    await send('/search Chem');
    await screen.findByRole('button', { name: 'Or create new space - "Chem"' });
    await send('hello');
    await screen.findByText('Hello there');
    expect(screen.queryByText(/similar to "\/search Chem"/)).toBeNull();
    expect(screen.getAllByText(/similar to "Chem"/)).toHaveLength(1);
  });

  it('after a summary, a link whose address holds "/new" or "search" goes with the links summed up', async () => {
    backEnd([bio, chem], [bio]);
    renderPanel(bio);
    await screen.findByText('Please paste new link(s) for space "Bio"...');
    await send(`${video('bio')} ${video('one')}`);
    await screen.findByText(/✅ 1 links are valid/);
    await send(`${video('two')}&feature=search https://new.youtube.com/watch?v=threexxxxxx`);
    await waitFor(() => expect(additions()).toHaveLength(1), saveSoon);
    expect(additions()[0]!.url).toBe('/spaces/s1/links');
    expect(creations()).toEqual([]);
  });

  it('after the opened space is gone, "/new Elsewhere" takes the links', async () => {
    backEnd([bio, chem], [bio]);
    renderPanel(bio);
    await screen.findByText('Please paste new link(s) for space "Bio"...');
    addAnswers = [{ status: 404, body: {} }];
    await send(video('one'));
    await screen.findByText(/something went wrong while adding links/, {}, saveSoon);
    await send('/new Elsewhere');
    await screen.findByText(/Got it! I'll create "Elsewhere"/);
    await send(video('two'));
    await waitFor(() => expect(creations()).toHaveLength(1), saveSoon);
    expect(creations()[0]!.body).toMatchObject({ title: 'Elsewhere' });
    expect(sentUrls(creations()[0]!)).toEqual([video('two')]);
  });
});

/** A new space "Kept" asked for, and the summary of one valid link and one broken one. */
async function summedUpForKept() {
  renderPanel();
  await send('Create new space Kept');
  await screen.findByText(/Got it! I'll create "Kept"/);
  await send(`${video('one')} http://[bad`);
  await screen.findByText(/✅ 1 links are valid\. 🎯 Your space "Kept" is ready!/);
}

describe('what the assistant calls valid is saved', () => {
  it('the link a summary showed valid is saved with the next one', async () => {
    await summedUpForKept();
    await send('done');
    await waitFor(() => expect(screen.getAllByText(/Got it! I'll create "Kept"/)).toHaveLength(2));
    await send(video('two'));
    await screen.findByText(/"Kept" has been created successfully with 2 links/, {}, saveSoon);
    expect(creations()).toHaveLength(1);
    expect(sentUrls(creations()[0]!)).toEqual([video('one'), video('two')]);
  });
});

describe('links given with a command after a summary', () => {
  it('"help" with a link: the link goes with the links summed up', async () => {
    await summedUpForKept();
    await send(`help ${video('two')}`);
    await screen.findByText(notUnderstoodText);
    await screen.findByText(/"Kept" has been created successfully with 2 links/, {}, saveSoon);
    expect(sentUrls(creations()[0]!)).toEqual([video('one'), video('two')]);
  });

  it('"/merge" with a link says that it left the link out', async () => {
    await summedUpForKept();
    await send(`/merge ${video('two')}`);
    await screen.findByText(mergeLeavesLinksText);
  });
});

describe('the merge button after a free-text turn', () => {
  it('"🔗 Confirm Merge" leads to the merge', async () => {
    renderPanel();
    await send('/merge');
    fireEvent.click(await screen.findByText('Bio'));
    fireEvent.click(screen.getByText('Chem'));
    await screen.findByText(/Type "confirm merge" when ready/);
    await send('hello');
    await screen.findByText('Hello there');
    fireEvent.click(screen.getByRole('button', { name: '🔗 Confirm Merge (2 spaces)' }));
    expect(messageBox()).toHaveValue('confirm merge');
    fireEvent.keyDown(messageBox(), { key: 'Enter' });
    await screen.findByText(/What would you like to name the new merged space\?/);
    await send('yes');
    await screen.findByText(/🎉 Success! Created "Merged Space" with 2 unique resources/);
    expect(creations()).toHaveLength(1);
  });
});

describe('when the spaces cannot be loaded', () => {
  it('says so, offers to try again, and opens once they load', async () => {
    backEnd([bio, chem], [bio, chem]);
    const base = api.answer;
    let failing = true;
    api.answer = (request) =>
      failing && request.url.includes('viewMode=search')
        ? { status: 503, body: {} }
        : base(request);
    renderPanel();
    await screen.findByText(
      "😔 I couldn't load your spaces, so I can't suggest any of them yet. Please try again.",
    );
    failing = false;
    fireEvent.click(screen.getByRole('button', { name: '🔄 Try again' }));
    await screen.findByText("Let's first pick space you want to save or create...");
    expect(screen.queryByText(/I couldn't load your spaces/)).toBeNull();
  });
});

/** Sends at once, for a test whose timers are faked (no waiting helper of the library runs). */
function sendNow(text: string) {
  fireEvent.change(messageBox(), { target: { value: text } });
  fireEvent.keyDown(messageBox(), { key: 'Enter' });
}

/**
 * Waits for a check while setTimeout is faked: only the page's other work
 * (promises, immediates) goes on meanwhile, so no timer of the page fires.
 */
async function settle(check: () => void) {
  for (let turn = 0; ; turn += 1) {
    try {
      check();
      return;
    } catch (error) {
      if (turn > 1000) throw error;
    }
    await act(() => new Promise<void>((resolve) => setImmediate(resolve)));
  }
}

describe('a write is told when it ends, and nothing starts while it is made', () => {
  const additions = () => api.requests.filter(isAddition);
  const row = (title: string) =>
    screen.getByText(title, { selector: '.space-name' }).closest('button')!;

  afterEach(() => vi.restoreAllMocks());

  /** The name "Bio Chem" typed at the greeting: both spaces are offered. */
  async function offered(options?: { isAddPlaylistMode: boolean }) {
    backEnd([bio, chem], [bio, chem]);
    const view = renderPanel(undefined, options);
    const nameBox = await screen.findByPlaceholderText('Enter space name');
    fireEvent.change(nameBox, { target: { value: 'Bio Chem' } });
    fireEvent.keyDown(nameBox, { key: 'Enter' });
    await screen.findByText(/I found 2 existing spaces that might be similar to "Bio Chem"/);
    return view;
  }

  /** "Or create new space" under the suggestions, then a link, its creation held. */
  async function creating() {
    const view = await offered();
    fireEvent.click(screen.getByRole('button', { name: 'Or create new space - "Bio Chem"' }));
    await screen.findByText(/Got it! I'll create "Bio Chem"/);
    const held = holding(isCreation);
    await send(video('one'));
    await waitFor(() => expect(held.count()).toBe(1), saveSoon);
    await screen.findByText('🚀 Creating your space now...');
    return { ...view, held };
  }

  it('a suggestion clicked while the new space is made takes no click; the creation is told', async () => {
    const { router, held } = await creating();
    expect(row('Bio')).toBeDisabled();
    fireEvent.click(row('Bio'));
    await act(async () => held.release());
    await screen.findByText(/Your space "Bio Chem" has been created successfully with 1 links!/);
    await waitFor(() => expect(router.state.location.pathname).toBe('/open-space/n1'), saveSoon);
    expect(creations()).toHaveLength(1);
    expect(api.requests.some((request) => request.url === '/spaces/s1')).toBe(false);
  });

  it('a suggestion clicked while links are added takes no click; the addition is told', async () => {
    const { router } = await offered();
    fireEvent.click(row('Bio'));
    await screen.findByText(/Great choice! Space "Bio" is selected/);
    const held = holding(isAddition);
    await send(video('one'));
    await waitFor(() => expect(held.count()).toBe(1), saveSoon);
    await screen.findByText('🚀 Adding your links to "Bio"...');
    expect(row('Chem')).toBeDisabled();
    fireEvent.click(row('Chem'));
    await act(async () => held.release());
    await screen.findByText('🎉 Success! I\'ve added 1 new resource to "Bio"!');
    await waitFor(() => expect(router.state.location.pathname).toBe('/open-space/s1'));
    expect(additions().map((request) => request.url)).toEqual(['/spaces/s1/links']);
  });

  it('while a merge is made the rows and the box take nothing; the merge is told once', async () => {
    const { router } = renderPanel();
    await send('merge spaces');
    fireEvent.click(await screen.findByText('Bio'));
    fireEvent.click(screen.getByText('Chem'));
    await send('confirm merge');
    const held = holding(isCreation);
    await send('yes');
    await waitFor(() => expect(held.count()).toBe(1));
    await screen.findByText('🚀 Merging 2 spaces into "Merged Space"...');
    expect(messageBox()).toBeDisabled();
    expect(row('✓ Bio')).toBeDisabled();
    fireEvent.click(row('✓ Bio'));
    await act(async () => held.release());
    await screen.findByText(/🎉 Success! Created "Merged Space" with 2 unique resources/);
    expect(screen.queryByText(/Removed "Bio" from selection/)).toBeNull();
    await waitFor(() => expect(router.state.location.pathname).toBe('/open-space/n1'), saveSoon);
    expect(creations()).toHaveLength(1);
  });

  it('a merge row clicked while a link is checked turns to the merge and says the link was left out', async () => {
    renderPanel(undefined, { isAddPlaylistMode: true });
    await send('merge spaces');
    await screen.findByText(/Select the spaces you want to merge together/);
    await send('/new Reading');
    await screen.findByText(/Got it! I'll create "Reading"/);
    const held = holding(isExtraction);
    await send(playlist);
    await waitFor(() => expect(held.count()).toBe(1));
    fireEvent.click(row('Chem'));
    await screen.findByText(mergeLeavesLinksText);
    await act(async () => held.release());
    fireEvent.click(row('Bio'));
    await screen.findByText(/You now have 2 spaces selected. Type "confirm merge" when ready/);
    await send('confirm merge');
    await screen.findByText(/What would you like to name the new merged space\?/);
    expect(screen.queryByText(/Let me validate it/)).toBeNull();
    expect(creations()).toEqual([]);
  });

  it('a suggestion picked while a link is checked takes the link there', async () => {
    await offered({ isAddPlaylistMode: true });
    fireEvent.click(screen.getByRole('button', { name: 'Or create new space - "Bio Chem"' }));
    await screen.findByText(/Got it! I'll create "Bio Chem"/);
    const held = holding(isExtraction);
    await send(playlist);
    await waitFor(() => expect(held.count()).toBe(1));
    fireEvent.click(row('Bio'));
    await screen.findByText(/Great choice! Space "Bio" is selected/);
    await act(async () => held.release());
    await waitFor(() => expect(additions()).toHaveLength(1), saveSoon);
    expect(additions()[0]!.url).toBe('/spaces/s1/links');
    expect(sentUrls(additions()[0]!)).toEqual([playlist]);
    expect(creations()).toEqual([]);
  });

  it('a reset while the new space is made keeps it, and its creation is told', async () => {
    const { router, held } = await creating();
    const reset = screen.getByRole('button', { name: '/reset' });
    expect(reset).toBeEnabled();
    fireEvent.click(reset);
    await screen.findByText("Let's first pick space you want to save or create...");
    await act(async () => held.release());
    await screen.findByText(/Your space "Bio Chem" has been created successfully/);
    await waitFor(() => expect(router.state.location.pathname).toBe('/open-space/n1'), saveSoon);
  });

  it('a new space made after the panel has gone is told by its toast, with no navigation', async () => {
    const shown = vi.spyOn(toast, 'success');
    const { router, held, unmount } = await creating();
    unmount();
    await act(async () => held.release());
    await waitFor(() => expect(shown).toHaveBeenCalledWith('Space created successfully!'));
    expect(router.state.location.pathname).toBe('/');
  });
});
