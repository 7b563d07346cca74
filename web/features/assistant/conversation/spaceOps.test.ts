import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Space } from '../../../data/records';
import { installFakeApi, networkDown, type FakeAnswer } from '../../../test/fakeApi';
import { fakeConversation } from '../../../test/fakeConversation';
import type { ValidatedLink } from './conversationTypes';
import {
  mergeConfirmationStep,
  mergeNameStep,
  performMerge,
  saveValidatedLinks,
  selectSuggestedSpace,
  startMerge,
  suggestSpaces,
  toggleMergeSelection,
} from './conversationOps';
import {
  findSimilarSpaces,
  getBatchSpaceName,
  levenshteinDistance,
  titleSimilarity,
} from './spaceOps';

const api = installFakeApi();

afterEach(() => {
  vi.useRealTimers();
});

const space = (id: string, title: string, links: string[] = [], extra: Partial<Space> = {}) =>
  ({
    id,
    title,
    resources: links.map((link, i) => ({
      id: `${id}-r${i}`,
      title: `${title} ${i}`,
      link,
      resourceType: 'webpage',
    })),
    ...extra,
  }) as Space;

const link = (url: string, extra: Partial<ValidatedLink> = {}): ValidatedLink => ({
  url,
  title: `Title of ${url}`,
  contentType: 'webpage',
  domain: 'example.com',
  status: { isValid: true, isChecking: false, isAccessible: true },
  ...extra,
});

describe('titleSimilarity and levenshteinDistance', () => {
  it.each([
    ['ai', 'AI', 1],
    ['ai', 'AI Research', 2 / 11],
    ['learn', 'Machine Learning', 0.8],
    ['machine learning', 'Machine Learning', 1],
    ['deep learning', 'Machine Learning', 0.5],
    ['', 'Anything', 0],
    ['cooking', 'Travel', 0],
  ])('%j against %j scores %d', (query, title, score) => {
    expect(titleSimilarity(query, title)).toBeCloseTo(score, 5);
  });

  it.each([
    ['', '', 0],
    ['kitten', 'sitting', 3],
    ['ai research', 'ai', 9],
    ['abc', '', 3],
  ])('levenshteinDistance(%j, %j) is %d', (a, b, distance) => {
    expect(levenshteinDistance(a, b)).toBe(distance);
  });
});

describe('findSimilarSpaces', () => {
  const spaces = [
    space('1', 'Machine Learning'),
    space('2', 'Learning Rust'),
    space('3', 'Deep Learning Notes'),
    space('4', 'Learning Go'),
    space('5', 'Cooking'),
  ];

  it('offers the best three, equal scores in store order', () => {
    expect(findSimilarSpaces('learning', spaces, 'u').map((s) => s.id)).toEqual(['1', '2', '3']);
    expect(findSimilarSpaces('learning go', spaces, 'u').map((s) => s.id)).toEqual(['4', '1', '2']);
  });

  it('falls back on titles that start with the query or hold it as a word', () => {
    const listed = [space('a', 'AI Research'), space('b', 'Biology'), space('c', 'Intro to ai')];
    expect(findSimilarSpaces(' AI ', listed, 'u').map((s) => s.id)).toEqual(['a', 'c']);
  });

  it('offers nothing without a signed-in user or a resemblance', () => {
    expect(findSimilarSpaces('learning', spaces, undefined)).toEqual([]);
    expect(findSimilarSpaces('zebra', spaces, 'u')).toEqual([]);
  });
});

describe('getBatchSpaceName', () => {
  it.each([
    [
      ['https://www.youtube.com/watch?v=aaaaaaaaaaa', 'https://youtu.be/bbbbbbbbbbb'],
      'Imported from YouTube',
    ],
    [['https://www.youtube.com/watch?v=aaaaaaaaaaa', 'https://example.com'], 'Imported batch'],
    [[], 'Imported batch'],
  ])('%j is %j', (urls, name) => {
    expect(getBatchSpaceName(urls.map((url) => link(url)))).toBe(name);
  });
});

describe('suggestSpaces and selectSuggestedSpace', () => {
  it('offers similar spaces with a button to create the new one', async () => {
    const fake = fakeConversation({
      snapshot: { state: 'waiting_title' },
      searchableSpaces: [space('1', 'Biology')],
    });
    await suggestSpaces(fake.ctx, 'biology', 0);
    expect(fake.snapshot).toMatchObject({ spaceName: 'biology', state: 'showing_suggestions' });
    expect(fake.messages).toEqual([
      {
        content: 'I found 1 existing spaces that might be similar to "biology".',
        extra: {
          suggestedSpaces: [expect.objectContaining({ id: '1' })],
          showButton: true,
          buttonText: 'Or create new space - "biology"',
          buttonCommand: 'create new space',
        },
      },
    ]);
  });

  it('takes the name for a new space when nothing resembles it', async () => {
    const fake = fakeConversation({ snapshot: { state: 'waiting_title' } });
    await suggestSpaces(fake.ctx, 'Birds', 0);
    expect(fake.texts()).toEqual([
      'Perfect! "Birds" is a great name. Share your links with me - I\'ll validate and organize them for you! 💡',
    ]);
    expect(fake.snapshot.state).toBe('waiting_links');
  });

  it('acts after a caller that starts it without waiting has set its own state', async () => {
    const fake = fakeConversation();
    const running = suggestSpaces(fake.ctx, 'Birds', 0);
    fake.ctx.update({ state: 'waiting_title' });
    await running;
    expect(fake.snapshot.state).toBe('waiting_links');
  });

  it.each([
    {
      name: 'the loaded space',
      answer: { status: 200, body: space('s1', 'Bio', ['https://a.example', '']) },
      links: ['https://a.example'],
    },
    {
      name: 'the listed space when loading fails',
      answer: { status: 500 },
      links: ['https://listed.example'],
    },
  ])('takes the links of $name', async ({ answer, links }) => {
    api.answer = () => answer;
    const fake = fakeConversation({
      snapshot: { validatedLinks: [link('https://earlier.example')] },
    });
    await selectSuggestedSpace(fake.ctx, space('s1', 'Bio', ['https://listed.example']), 0);
    expect(api.requests[0]).toMatchObject({ method: 'GET', url: '/spaces/s1' });
    expect(fake.snapshot.state).toBe('adding_to_existing');
    expect(fake.snapshot.validatedLinks.map((l) => l.url)).toEqual(links);
    expect(fake.texts()).toEqual([
      'Great choice! Space "Bio" is selected. Now, you can paste content link(s) with me...',
    ]);
  });
});

describe('saveValidatedLinks', () => {
  const picked = space('s1', 'Bio', ['https://held.example/a']);

  it.each([
    {
      name: 'no name and no picked space',
      snapshot: {},
      links: [link('https://a.example')],
      texts: ['Can you give your space name or keywords?'],
      state: 'waiting_title',
    },
    {
      name: 'no links for a picked space',
      snapshot: { pickedSpace: picked },
      links: [],
      texts: ['Your space needs at least one link. Please share some links with me!'],
      state: 'adding_to_existing',
    },
    {
      name: 'no links for a new space',
      snapshot: { spaceName: 'New' },
      links: [],
      texts: ['Your space needs at least one link. Please share some links with me!'],
      state: 'waiting_links',
    },
    {
      name: 'only links the space holds',
      snapshot: { pickedSpace: picked },
      links: [link('https://held.example/a')],
      texts: [
        "I've removed 1 duplicate links from your message.",
        "No valid links found. Please share new links, or type 'reset' to start it over.",
      ],
      state: 'waiting_links',
    },
  ])('sends nothing for $name', async ({ snapshot, links, texts, state }) => {
    const fake = fakeConversation({ snapshot: { autoSaving: true, ...snapshot } });
    await saveValidatedLinks(fake.ctx, links, { turn: 0 });
    expect(fake.texts()).toEqual(texts);
    expect(fake.snapshot).toMatchObject({ state, autoSaving: false });
    expect(api.requests).toEqual([]);
  });

  it('adds the new links to the picked space and opens it at once', async () => {
    api.answer = () => ({
      status: 200,
      body: { id: 's1', addedCount: 1, autoAnalyzeSkippedResourceIds: ['r9'] },
    });
    const fake = fakeConversation({ snapshot: { pickedSpace: picked } });
    await saveValidatedLinks(
      fake.ctx,
      [link('https://held.example/a'), link('https://new.example/b', { title: '' })],
      { turn: 0 },
    );
    expect(api.requests).toHaveLength(1);
    expect(api.requests[0]).toMatchObject({
      method: 'PUT',
      url: '/spaces/s1/links',
      body: {
        resources: [{ title: 'https://new.example/b', url: 'https://new.example/b' }],
        addMode: 'individual',
      },
    });
    expect(api.requests[0]!.body).not.toHaveProperty('createPlaylist');
    expect(fake.texts()).toEqual([
      "I've removed 1 duplicate links from your message.",
      '🚀 Adding your links to "Bio"...',
      '🎉 Success! I\'ve added 1 new resource to "Bio"!',
    ]);
    expect(fake.successToasts).toEqual(['1 resource added to "Bio" successfully!']);
    expect(fake.closed).toBe(1);
    expect(fake.navigations).toEqual(['/open-space/s1']);
    expect(fake.snapshot.state).toBe('saving');
    expect(fake.store.getState().autoAnalyze.statusMap).toEqual({
      r9: { status: 'quota_skipped', progress: 0 },
    });
  });

  it('adds a playlist with each link of its source playlist', async () => {
    const context = { playlistId: 'PL1', playlistUrl: 'https://www.youtube.com/playlist?list=PL1' };
    const fake = fakeConversation({ snapshot: { pickedSpace: picked }, isAddPlaylistMode: true });
    await saveValidatedLinks(
      fake.ctx,
      [
        link('https://www.youtube.com/watch?v=aaaaaaaaaaa', { playlistContext: context }),
        link('https://youtu.be/bbbbbbbbbbb'),
      ],
      { turn: 0 },
    );
    expect(api.requests[0]!.body).toEqual({
      resources: [
        {
          title: 'Title of https://www.youtube.com/watch?v=aaaaaaaaaaa',
          url: 'https://www.youtube.com/watch?v=aaaaaaaaaaa',
          metadata: { sourcePlaylistId: 'PL1', sourcePlaylistUrl: context.playlistUrl },
        },
        { title: 'Title of https://youtu.be/bbbbbbbbbbb', url: 'https://youtu.be/bbbbbbbbbbb' },
      ],
      addMode: 'playlist',
      createPlaylist: true,
      playlistName: 'Imported from YouTube',
    });
    // The answer carries no count: the links sent are counted.
    expect(fake.texts().at(-1)).toBe('🎉 Success! I\'ve added 2 new resources to "Bio"!');
  });

  it('apologises when adding fails and lets the user try again', async () => {
    api.answer = () => ({ status: 500 });
    const fake = fakeConversation({ snapshot: { pickedSpace: picked }, withoutOnClose: true });
    await saveValidatedLinks(fake.ctx, [link('https://new.example/b')], { turn: 0 });
    expect(fake.texts().at(-1)).toBe(
      '😔 Sorry, something went wrong while adding links to the existing space. Please try again!',
    );
    expect(fake.snapshot.state).toBe('adding_to_existing');
    expect(fake.navigations).toEqual([]);
  });

  it('creates the new space and opens it two seconds later', async () => {
    vi.useFakeTimers();
    api.answer = () => ({ status: 200, body: { id: 'n1', title: 'Reading' } });
    const fake = fakeConversation({
      snapshot: { spaceName: ' Reading ' },
      isAddPlaylistMode: true,
    });
    const links = [link('https://a.example'), link('https://www.youtube.com/watch?v=aaaaaaaaaaa')];
    await saveValidatedLinks(fake.ctx, links, { turn: 0 });
    expect(api.requests[0]).toMatchObject({
      method: 'POST',
      url: '/spaces',
      body: {
        userId: 'user-1',
        title: 'Reading',
        description: '',
        resources: links.map(({ url, title }) => ({ title, url })),
        createPlaylist: true,
        playlistName: 'Imported batch',
      },
    });
    expect(fake.texts()).toEqual([
      '🚀 Creating your space now...',
      '🎉 Congratulations! Your space " Reading " has been created successfully with 2 links! Redirecting you to your new space...',
    ]);
    expect(fake.successToasts).toEqual(['Space created successfully!']);
    expect(fake.discovered).toEqual([links.map((l) => l.url)]);
    expect(fake.snapshot.state).toBe('saving');
    await vi.advanceTimersByTimeAsync(1999);
    expect(fake.navigations).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.navigations).toEqual(['/open-space/n1']);
    expect(fake.store.getState().autoAnalyze.statusMap).toEqual({});
  });

  it('neither toasts nor opens anything when the new space has no id', async () => {
    api.answer = () => ({ status: 200, body: {} });
    const fake = fakeConversation({ snapshot: { spaceName: 'Reading' } });
    await saveValidatedLinks(fake.ctx, [link('https://a.example')], { turn: 0 });
    expect(fake.texts().at(-1)).toMatch(/^🎉 Congratulations!/);
    expect([fake.successToasts, fake.discovered, fake.scheduled]).toEqual([[], [], []]);
  });

  it.each([
    {
      name: 'the request fails',
      answer: networkDown as typeof networkDown | FakeAnswer,
      userId: 'u',
    },
    { name: 'nobody is signed in', answer: { status: 200, body: { id: 'n1' } }, userId: undefined },
  ])('apologises when creating fails because $name', async ({ answer, userId }) => {
    api.answer = () => answer;
    const fake = fakeConversation({ snapshot: { spaceName: 'Reading' }, userId });
    await saveValidatedLinks(fake.ctx, [link('https://a.example')], { turn: 0 });
    expect(fake.texts().at(-1)).toBe(
      '😔 Sorry, something went wrong while creating your space. Please try again!',
    );
    expect(fake.snapshot.state).toBe('ready_to_save');
  });

  it('changes nothing when the answer arrives after the conversation has gone', async () => {
    let answer!: (value: FakeAnswer) => void;
    api.answer = () => new Promise((resolve) => (answer = resolve));
    const fake = fakeConversation({ snapshot: { spaceName: 'Reading' } });
    const saving = saveValidatedLinks(fake.ctx, [link('https://a.example')], { turn: 0 });
    await vi.waitFor(() => expect(api.requests).toHaveLength(1));
    fake.end();
    answer({ status: 200, body: { id: 'n1' } });
    await saving;
    expect(fake.texts()).toEqual(['🚀 Creating your space now...']);
    expect([fake.successToasts, fake.discovered, fake.scheduled]).toEqual([[], [], []]);
  });
});

describe('merging', () => {
  const first = space('m1', 'Bio', ['https://Shared.example/X', 'https://one.example', ''], {
    resourceCount: 3,
  });
  const second = space('m2', 'Chem', ['https://shared.example/x', 'https://two.example']);

  it.each([
    { name: 'a bare list', body: [first, second] as unknown, count: 2 },
    { name: 'an envelope', body: { success: true, data: [first, second] }, count: 2 },
    { name: 'one space', body: [first], count: 1 },
  ])('lists the spaces of $name', async ({ body, count }) => {
    api.answer = () => ({ status: 200, body });
    const fake = fakeConversation({ snapshot: { mergeSelection: [first] } });
    await startMerge(fake.ctx, 0);
    expect(api.requests[0]).toMatchObject({
      url: '/spaces/user/user-1?page=1&limit=100&viewMode=all',
    });
    if (count < 2) {
      expect(fake.texts()).toEqual([
        'You need at least 2 spaces to merge them together. You currently have less than 2 spaces. Would you like to create a new space instead?',
      ]);
      expect(fake.snapshot.state).toBe('chatting');
      return;
    }
    expect(fake.messages).toEqual([
      {
        content:
          'Great! I found 2 spaces in your account. Select the spaces you want to merge together. You need to pick at least 2 spaces:',
        extra: { availableSpaces: [first, second] },
      },
    ]);
    expect(fake.snapshot).toMatchObject({ state: 'selecting_spaces_to_merge', mergeSelection: [] });
  });

  it('toggles spaces in and out of the selection', () => {
    const fake = fakeConversation();
    toggleMergeSelection(fake.ctx, first, 0);
    toggleMergeSelection(fake.ctx, second, 0);
    toggleMergeSelection(fake.ctx, first, 0);
    toggleMergeSelection(fake.ctx, second, 0);
    expect(fake.texts()).toEqual([
      'Added "Bio" to merge selection! You now have 1 spaces selected. Select at least one more space to merge.',
      'Added "Chem" to merge selection! You now have 2 spaces selected. Type "confirm merge" when ready, or select more spaces.',
      'Removed "Bio" from selection. You now have 1 spaces selected.',
      'Removed "Chem" from selection. Select at least 2 spaces to merge.',
    ]);
    expect(fake.snapshot.mergeSelection).toEqual([]);
  });

  it.each([
    {
      selection: [first, second],
      command: 'confirm merge' as const,
      text: "Great! You've selected 2 spaces to merge. What would you like to name the new merged space?",
      state: 'confirming_merge',
    },
    {
      selection: [first],
      command: 'confirm merge' as const,
      text: 'Please select spaces from the list above by clicking on them. You currently have 1 selected. You need at least 2 spaces to merge.',
      state: 'selecting_spaces_to_merge',
    },
    {
      selection: [first, second],
      command: undefined,
      text: 'Please select spaces from the list above by clicking on them. You currently have 2 selected. You need at least 2 spaces to merge.',
      state: 'selecting_spaces_to_merge',
    },
  ])('confirmation with $selection.length and $command', ({ selection, command, text, state }) => {
    const fake = fakeConversation({
      snapshot: { state: 'selecting_spaces_to_merge', mergeSelection: selection },
    });
    mergeConfirmationStep(fake.ctx, 'anything', command, 0);
    expect(fake.texts()).toEqual([text]);
    expect(fake.snapshot.state).toBe(state);
  });

  it.each([
    { input: 'no', command: undefined },
    { input: 'stop', command: 'cancel merge' as const },
  ])('cancels the merge on $input', async ({ input, command }) => {
    const fake = fakeConversation({
      snapshot: { state: 'confirming_merge', mergeSelection: [first, second] },
    });
    await mergeNameStep(fake.ctx, input, command, 0);
    expect(fake.texts()).toEqual([
      "Merge cancelled. You can start over by saying 'merge spaces' again.",
    ]);
    expect(fake.snapshot).toMatchObject({ state: 'greeting', mergeSelection: [] });
  });

  it('takes a name, then merges each link once on "yes"', async () => {
    vi.useFakeTimers();
    api.answer = () => ({ status: 200, body: { id: 'merged' } });
    const fake = fakeConversation({
      snapshot: { state: 'confirming_merge', mergeSelection: [first, second] },
    });
    await mergeNameStep(fake.ctx, 'Science', undefined, 0);
    expect(fake.snapshot).toMatchObject({ spaceName: 'Science', state: 'confirming_merge' });
    expect(fake.texts()).toEqual([
      'Perfect! I\'ll merge these 2 spaces:\n• Bio, Chem\n\nInto a new space called "Science" with approximately 3 resources.\n\nType "yes" to confirm or "no" to cancel.',
    ]);

    await mergeNameStep(fake.ctx, 'YES', undefined, 0);
    expect(api.requests[0]).toMatchObject({
      method: 'POST',
      url: '/spaces',
      body: {
        userId: 'user-1',
        title: 'Science',
        description: 'Merged from: Bio, Chem',
        resources: [
          { title: 'Bio 0', url: 'https://Shared.example/X' },
          { title: 'Bio 1', url: 'https://one.example' },
          { title: 'Chem 1', url: 'https://two.example' },
        ],
      },
    });
    expect(fake.texts().slice(1)).toEqual([
      '🚀 Merging 2 spaces into "Science"...',
      '🎉 Success! Created "Science" with 3 unique resources from 2 spaces!\n\n📝 Note: Your original spaces are still intact. You can delete them manually if needed.\n\nRedirecting you to your new merged space...',
    ]);
    expect(fake.snapshot).toMatchObject({ state: 'greeting', mergeSelection: [] });
    await vi.advanceTimersByTimeAsync(2999);
    expect(fake.navigations).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.navigations).toEqual(['/open-space/merged']);
  });

  it('merges under "Merged Space" when no name was given', async () => {
    const fake = fakeConversation({ snapshot: { mergeSelection: [first, second] } });
    await mergeNameStep(fake.ctx, 'yes', undefined, 0);
    expect(api.requests[0]!.body).toMatchObject({ title: 'Merged Space' });
  });

  it('keeps the selection when the merge fails', async () => {
    api.answer = () => ({ status: 500 });
    const fake = fakeConversation({
      snapshot: { state: 'confirming_merge', mergeSelection: [first, second] },
    });
    await performMerge(fake.ctx, 'Science', 0);
    expect(fake.texts().at(-1)).toBe(
      '😔 Sorry, something went wrong while merging your spaces. Please try again!',
    );
    expect(fake.snapshot).toMatchObject({
      state: 'selecting_spaces_to_merge',
      mergeSelection: [first, second],
    });
  });

  it('asks for more spaces before merging fewer than two', async () => {
    const fake = fakeConversation({
      snapshot: { state: 'confirming_merge', mergeSelection: [first] },
    });
    await performMerge(fake.ctx, 'Science', 0);
    expect(fake.texts()).toEqual([
      'You need to select at least 2 spaces to merge. Please select more spaces first.',
    ]);
    expect(api.requests).toEqual([]);
  });
});
