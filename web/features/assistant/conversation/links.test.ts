import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeApi, networkDown, type FakeAnswer } from '../../../test/fakeApi';
import { fakeConversation, type FakeConversationOptions } from '../../../test/fakeConversation';
import type { ValidatedLink } from './conversationTypes';
import {
  checkLinkReachable,
  defaultLinkTitle,
  extractLinks,
  isValidUrlFormat,
  linkDomain,
  validateLink,
} from './links';
import { processLinks } from './conversationOps';
import { noLinksText, noValidLinksText } from './conversationResults';

const api = installFakeApi();

/** A fetch that answers every probe, or fails the ones `failing` picks; the calls are recorded. */
function stubFetch(failing: (url: string) => boolean = () => false) {
  const probe = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    void init;
    if (failing(String(input))) throw new TypeError('Failed to fetch');
    return new Response(null, { status: 200 });
  });
  vi.stubGlobal('fetch', probe);
  return probe;
}

beforeEach(() => {
  stubFetch();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const video = (id: string) => `https://www.youtube.com/watch?v=${id}`;
const checked = (url: string): ValidatedLink => ({
  url,
  title: url,
  contentType: 'webpage',
  domain: linkDomain(url),
  status: { isValid: true, isChecking: false, isAccessible: true },
});

describe('extractLinks', () => {
  it.each([
    ['see https://a.com/x and http://b.org', ['https://a.com/x', 'http://b.org']],
    ['example.com/path', ['https://example.com/path']],
    ['  c.io/z  \r', ['https://c.io/z']],
    ['example.com/a b', []],
    ['abc.', []],
    ['httpfoo.com', ['httpfoo.com']],
    ['b.org/x\nhttps://a.com\nhttps://a.com', ['https://a.com', 'https://b.org/x']],
    ['no links here', []],
  ])('%j gives %j', (text, links) => {
    expect(extractLinks(text)).toEqual(links);
  });
});

describe('single links', () => {
  it.each([
    ['example.com', true],
    ['https://example.com/a', true],
    ['httpfoo.com', true],
    ['ht tp://bad', false],
  ])('isValidUrlFormat(%j) is %j', (text, valid) => {
    expect(isValidUrlFormat(text)).toBe(valid);
  });

  it.each([
    [video('dQw4w9WgXcQ'), 'YouTube Video'],
    ['https://x.com/someone/status/123', 'Twitter Post'],
    ['https://www.linkedin.com/posts/a-activity-777-x', 'LinkedIn Post'],
    ['https://example.org/paper.pdf', 'PDF Document'],
    ['https://www.example.com/a', 'Example.com Link'],
    ['example.org/page', 'Example.org Link'],
    ['httpfoo.com', 'Web Link'],
  ])('defaultLinkTitle(%j) is %j', (url, title) => {
    expect(defaultLinkTitle(url)).toBe(title);
  });

  it.each([
    ['https://www.example.com/a', 'example.com'],
    ['https://docs.www.example.com', 'docs.example.com'],
    ['httpfoo.com', 'unknown'],
  ])('linkDomain(%j) is %j', (url, domain) => {
    expect(linkDomain(url)).toBe(domain);
  });
});

describe('validateLink', () => {
  it.each([
    {
      kind: 'youtube',
      earlier: video('dQw4w9WgXcQ'),
      url: 'https://youtu.be/dQw4w9WgXcQ',
    },
    {
      kind: 'twitter',
      earlier: 'https://twitter.com/a/status/123',
      url: 'https://x.com/b/status/123',
    },
    {
      kind: 'linkedin',
      earlier: 'https://www.linkedin.com/posts/x-activity-777-abc',
      url: 'https://www.linkedin.com/feed/update/urn:li:activity:777',
    },
    { kind: 'webpage', earlier: 'https://EXAMPLE.com/a', url: 'https://example.com/A' },
  ])('finds a $kind duplicate by its content', async ({ kind, earlier, url }) => {
    expect(await validateLink(url, [checked(earlier)])).toEqual({
      isValid: false,
      isChecking: false,
      message: `Duplicate ${kind} content`,
      isDuplicate: true,
    });
  });

  it.each([
    { name: 'other videos', earlier: video('aaaaaaaaaaa'), url: video('bbbbbbbbbbb') },
    {
      name: 'YouTube pages without a video',
      earlier: 'https://www.youtube.com/@channel',
      url: 'https://www.youtube.com/feed',
    },
    { name: 'another page', earlier: 'https://example.com/a', url: 'https://example.com/b' },
  ])('passes $name', async ({ earlier, url }) => {
    expect(await validateLink(url, [checked(earlier)])).toMatchObject({
      isValid: true,
      isAccessible: true,
      message: 'Link is valid',
    });
  });

  it('rejects a blank link and a malformed one', async () => {
    expect(await validateLink('  ', [])).toEqual({ isValid: false, isChecking: false });
    expect(await validateLink('ht tp://bad', [])).toEqual({
      isValid: false,
      isChecking: false,
      message: 'Invalid URL format',
    });
  });

  it('keeps a link whose probe fails, as not accessible', async () => {
    stubFetch(() => true);
    expect(await validateLink('https://gone.example/', [])).toEqual({
      isValid: true,
      isChecking: false,
      isAccessible: false,
      message: 'Link is not accessible',
    });
  });
});

describe('checkLinkReachable', () => {
  it.each([
    'https://docs.google.com/document/d/1',
    video('dQw4w9WgXcQ'),
    'https://dev.to/post',
    'https://old.reddit.com/r/x',
    'https://GitHub.com./a',
  ])('trusts %s without a request', async (url) => {
    const probe = stubFetch();
    expect(await checkLinkReachable(url)).toBe(true);
    expect(probe).not.toHaveBeenCalled();
  });

  it.each([
    'http://localhost:8790/api',
    'http://127.0.0.1/',
    'http://127.1/',
    'http://2130706433/',
    'http://0.0.0.0:9527/',
    'http://10.0.0.5/',
    'http://172.16.0.1/',
    'http://172.31.255.255/',
    'http://192.168.1.1/',
    'http://169.254.169.254/latest/meta-data',
    'http://[::1]/',
    'http://[::ffff:127.0.0.1]/',
    'http://[::127.0.0.1]/',
    'http://[::ffff:10.1.2.3]/',
    'http://100.64.0.1/',
    'http://100.127.255.254/',
    'http://[fd00::1]/',
    'http://[fe80::1]/',
    'http://224.0.0.1/',
    'http://239.255.255.250:1900/',
    'http://240.0.0.1/',
    'http://255.255.255.255/',
    'http://3758096385/',
    'http://[ff02::1]/',
    'http://[::ffff:224.0.0.1]/',
    'http://printer.local/',
    'http://app.localhost/',
    'http://intranet/',
    'ftp://example.com/file',
    'javascript:alert(1)',
    'httpfoo.com',
  ])('never probes %s and counts it as not reachable', async (url) => {
    const probe = stubFetch();
    expect(await checkLinkReachable(url)).toBe(false);
    expect(probe).not.toHaveBeenCalled();
  });

  it.each([
    'https://evil.example/?q=youtube.com',
    'https://youtube.com.evil.example/',
    'https://notgithub.com/',
    'http://172.32.0.1/',
    'http://100.128.0.1/',
    'http://223.255.255.254/',
    'http://[2001:db8::1]/',
  ])('probes %s, which only looks like a trusted or private host', async (url) => {
    const probe = stubFetch();
    expect(await checkLinkReachable(url)).toBe(true);
    expect(probe).toHaveBeenCalledTimes(1);
  });

  it('probes with an opaque GET for any content', async () => {
    const probe = stubFetch();
    await checkLinkReachable('https://example.com/a');
    const [url, init] = probe.mock.calls[0]!;
    expect(url).toBe('https://example.com/a');
    expect(init).toMatchObject({ method: 'GET', mode: 'no-cors', headers: { Accept: '*/*' } });
  });

  it('counts a failed probe as not reachable', async () => {
    stubFetch(() => true);
    expect(await checkLinkReachable('https://example.com/')).toBe(false);
  });

  it('gives up on a probe after eight seconds', async () => {
    vi.useFakeTimers();
    let signal: AbortSignal | undefined;
    vi.stubGlobal(
      'fetch',
      (_url: string, init: RequestInit) =>
        new Promise((_resolve, reject) => {
          signal = init.signal ?? undefined;
          signal?.addEventListener('abort', () =>
            reject(new DOMException('aborted', 'AbortError')),
          );
        }),
    );
    let outcome: boolean | undefined;
    void checkLinkReachable('https://slow.example/').then((reachable) => (outcome = reachable));
    await vi.advanceTimersByTimeAsync(7999);
    expect(outcome).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(signal?.aborted).toBe(true);
    expect(outcome).toBe(false);
  });
});

/** A conversation whose link step has found links: the check's outcomes are read. */
const checkingConversation = (options: FakeConversationOptions = {}) =>
  fakeConversation({ ...options, snapshot: { ...options.snapshot, state: 'processing_links' } });

describe('processLinks', () => {
  const playlist = 'https://www.youtube.com/playlist?list=PL123';
  const playlistAnswer = (links: unknown): FakeAnswer => ({
    status: 200,
    body: { success: true, links },
  });

  it('announces the batch by its size', async () => {
    for (const [links, text] of [
      [[video('aaaaaaaaaaa')], 'Perfect! I found 1 link. Let me validate it...'],
      [
        [video('aaaaaaaaaaa'), video('bbbbbbbbbbb')],
        'Perfect! I found 2 total links. Let me validate them...',
      ],
    ] as const) {
      const fake = checkingConversation();
      await processLinks(fake.ctx, links, { turn: 0 });
      expect(fake.messages[0]).toEqual({ content: text, extra: { processingLinks: true } });
    }
  });

  it('saves a clean batch with a destination one second later, without a summary', async () => {
    vi.useFakeTimers();
    const fake = checkingConversation({
      snapshot: { spaceName: 'Reading', state: 'processing_links' },
    });
    await processLinks(fake.ctx, [video('aaaaaaaaaaa')], { turn: 0 });
    expect(fake.snapshot).toMatchObject({ autoSaving: true, processing: false });
    expect(fake.snapshot.state).toBe('processing_links');
    expect(fake.texts()).toEqual(['Perfect! I found 1 link. Let me validate it...']);
    expect(fake.scheduled).toEqual([1000]);

    await vi.advanceTimersByTimeAsync(999);
    expect(api.requests).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.texts()).toContain('🚀 Creating your space now...');
    expect(api.requests[0]).toMatchObject({ method: 'POST', url: '/spaces' });
    expect(fake.snapshot.autoSaving).toBe(false);
  });

  it('drops the automatic save when the conversation ends within that second', async () => {
    vi.useFakeTimers();
    const fake = checkingConversation({ snapshot: { spaceName: 'Reading' } });
    await processLinks(fake.ctx, [video('aaaaaaaaaaa')], { turn: 0 });
    fake.end();
    await vi.advanceTimersByTimeAsync(1000);
    expect(api.requests).toEqual([]);
    expect(fake.texts()).toHaveLength(1);
  });

  it('never schedules a save when asked not to', async () => {
    const fake = checkingConversation({ snapshot: { spaceName: 'Reading' } });
    await processLinks(fake.ctx, [video('aaaaaaaaaaa')], { autoSave: false, turn: 0 });
    expect(fake.scheduled).toEqual([]);
    expect(fake.snapshot.autoSaving).toBe(false);
    expect(fake.snapshot.state).toBe('ready_to_create');
    expect(fake.texts().at(-1)).toMatch(/^✨ I've analyzed 1 total links/);
  });

  it.each([
    {
      name: 'lists the rejected links and the ready line',
      options: { snapshot: { spaceName: 'Reading' } },
      links: [video('aaaaaaaaaaa'), 'https://gone.example/'],
      summary:
        '✨ I\'ve analyzed 2 total links:\n\n❌ 1 links had issues:\n  • https://gone.example/\n    Link is not accessible\n\n✅ 1 links are valid.\n🎯 Your space "Reading" is ready!\n\n',
      accepted: 1,
    },
    {
      name: 'waits with an empty name',
      options: {},
      links: [video('aaaaaaaaaaa')],
      summary:
        '✨ I\'ve analyzed 1 total links:\n\n✅ 1 links are valid.\n🎯 Your space "" is ready!\n\n',
      accepted: 1,
    },
    {
      name: 'names the picked space in the ready line',
      options: { snapshot: { pickedSpace: { id: 's1', title: 'Bio' }, spaceName: 'Other' } },
      links: ['ht tp://bad'],
      summary:
        '✨ I\'ve analyzed 1 total links:\n\n❌ 1 links had issues:\n  • ht tp://bad\n    Invalid URL format\n\n✅ 0 links are valid.\n🎯 Your space "Bio" is ready!\n\n',
      accepted: 0,
    },
    {
      name: 'leaves out the ready line for a target space',
      options: {
        targetSpace: { id: 's1', title: 'Bio' },
        snapshot: {
          pickedSpace: { id: 's1', title: 'Bio' },
          validatedLinks: [checked(video('aaaaaaaaaaa'))],
        },
      },
      links: ['https://youtu.be/aaaaaaaaaaa'],
      summary:
        "✨ I've analyzed 1 total links:\n\n❌ 1 links had issues:\n  • https://youtu.be/aaaaaaaaaaa\n    Duplicate youtube content\n\n✅ 0 links are valid.\n",
      accepted: 0,
    },
  ])('summary: $name', async ({ options, links, summary, accepted }) => {
    stubFetch((url) => url.includes('gone'));
    const fake = checkingConversation(options);
    await processLinks(fake.ctx, links, { turn: 0 });
    // A batch that brought nothing to save says what to do next and waits
    // for other links; one that did waits for the save or more.
    const at = fake.texts().lastIndexOf(summary);
    expect(at).toBeGreaterThanOrEqual(0);
    expect(fake.messages[at]!.extra?.validatedLinks).toHaveLength(accepted);
    expect(fake.texts().slice(at + 1)).toEqual(accepted > 0 ? [] : [noValidLinksText]);
    expect(fake.snapshot).toMatchObject({
      state: accepted > 0 ? 'ready_to_create' : 'waiting_links',
      processing: false,
    });
    expect(fake.scheduled).toEqual([]);
  });

  describe('a link of a failed save, pasted again', () => {
    const kept = checked(video('aaaaaaaaaaa'));
    const retrying = () =>
      checkingConversation({
        snapshot: {
          spaceName: 'Reading',
          state: 'ready_to_save',
          validatedLinks: [kept],
          unsavedLinks: [kept],
        },
      });
    const sent = () =>
      (api.requests[0]?.body as { resources: { url: string }[] }).resources.map((r) => r.url);

    it.each([
      { name: 'alone', links: ['https://youtu.be/aaaaaaaaaaa'], saved: [kept.url] },
      {
        name: 'with a new link',
        links: [kept.url, video('bbbbbbbbbbb')],
        saved: [kept.url, video('bbbbbbbbbbb')],
      },
    ])('$name is no duplicate: it is saved with the batch', async ({ links, saved }) => {
      vi.useFakeTimers();
      api.answer = () => ({ status: 201, body: { id: 'n1' } });
      const fake = retrying();
      await processLinks(fake.ctx, links, { turn: 0 });
      expect(fake.texts().join('\n')).not.toContain('Duplicate');
      expect(fake.snapshot.autoSaving).toBe(true);
      await vi.advanceTimersByTimeAsync(1000);
      expect(sent()).toEqual(saved);
      expect(fake.snapshot.validatedLinks.map((link) => link.url)).toEqual(saved);
    });

    it('counts as valid in the summary of a batch with issues', async () => {
      stubFetch((url) => url.includes('gone'));
      const fake = retrying();
      await processLinks(fake.ctx, [kept.url, 'https://gone.example/'], { turn: 0 });
      expect(fake.texts().at(-1)).toBe(
        '✨ I\'ve analyzed 2 total links:\n\n❌ 1 links had issues:\n  • https://gone.example/\n    Link is not accessible\n\n✅ 1 links are valid.\n🎯 Your space "Reading" is ready!\n\n',
      );
      expect(fake.messages.at(-1)!.extra?.validatedLinks).toEqual([kept]);
      expect(fake.snapshot.state).toBe('ready_to_create');
      expect(fake.scheduled).toEqual([]);
    });
  });

  it('checks duplicates only against earlier batches', async () => {
    const fake = checkingConversation();
    await processLinks(fake.ctx, [video('aaaaaaaaaaa'), 'https://youtu.be/aaaaaaaaaaa'], {
      turn: 0,
    });
    expect(fake.snapshot.validatedLinks.map((link) => link.url)).toEqual([
      video('aaaaaaaaaaa'),
      'https://youtu.be/aaaaaaaaaaa',
    ]);
    // The link step of the next input.
    fake.snapshot.state = 'processing_links';
    await processLinks(fake.ctx, ['https://youtu.be/aaaaaaaaaaa?t=4'], { turn: 0 });
    expect(fake.snapshot.validatedLinks).toHaveLength(2);
    expect(fake.texts().at(-2)).toContain('Duplicate youtube content');
  });

  it('expands a YouTube playlist in add-playlist mode', async () => {
    const videos = Array.from({ length: 12 }, (_, i) => ({
      url: video(`video${i}`.padEnd(11, 'x')),
    }));
    api.answer = (request) =>
      request.url === '/spaces/extract-playlist' ? playlistAnswer(videos) : undefined;
    const fake = checkingConversation({ isAddPlaylistMode: true });
    await processLinks(fake.ctx, [playlist], { turn: 0 });
    expect(api.requests[0]).toMatchObject({ body: { url: playlist } });
    expect(fake.texts().slice(0, 2)).toEqual([
      "I've detected a YouTube playlist! Let me extract the individual videos for you...",
      'Perfect! I found 12 total links after extraction. Let me validate them...',
    ]);
    expect(fake.snapshot.validatedLinks).toHaveLength(12);
    expect(fake.snapshot.validatedLinks[0]!.playlistContext).toEqual({
      playlistId: 'PL123',
      playlistUrl: playlist,
    });
  });

  it('announces an empty playlist with the no-links text and sums it up as 0 links', async () => {
    api.answer = () => playlistAnswer([]);
    const fake = checkingConversation({ isAddPlaylistMode: true });
    await processLinks(fake.ctx, [playlist], { turn: 0 });
    expect(fake.texts()[1]).toBe(noLinksText);
    expect(fake.texts().at(-2)).toMatch(/^✨ I've analyzed 0 total links:\n\n✅ 0 links are valid/);
    expect(fake.texts().at(-1)).toBe(noValidLinksText);
  });

  it.each([
    {
      name: 'a failed extraction',
      answer: networkDown,
      toast: ['Failed to extract links from playlist'],
    },
    {
      name: 'an unsuccessful answer',
      answer: { status: 200, body: { success: false } },
      toast: [],
    },
  ])('keeps the pasted playlist link after $name', async ({ answer, toast }) => {
    api.answer = () => answer;
    const fake = checkingConversation({ isAddPlaylistMode: true });
    await processLinks(fake.ctx, [playlist], { turn: 0 });
    expect(fake.errorToasts).toEqual(toast);
    expect(fake.snapshot.validatedLinks.map((link) => link.url)).toEqual([playlist]);
  });

  it.each([
    { name: 'outside add-playlist mode', mode: false, url: playlist },
    {
      name: 'for a LinkedIn link',
      mode: true,
      url: 'https://www.linkedin.com/posts/a-activity-777-x',
    },
  ])('does not expand $name', async ({ mode, url }) => {
    const fake = checkingConversation({ isAddPlaylistMode: mode });
    await processLinks(fake.ctx, [url], { turn: 0 });
    expect(api.requests).toEqual([]);
    expect(fake.texts()[0]).toBe('Perfect! I found 1 link. Let me validate it...');
  });

  it("gives a watch link with a list id that playlist's page", async () => {
    const fake = checkingConversation();
    await processLinks(fake.ctx, [`${video('aaaaaaaaaaa')}&list=PL9`], { turn: 0 });
    expect(fake.snapshot.validatedLinks[0]!.playlistContext).toEqual({
      playlistId: 'PL9',
      playlistUrl: 'https://www.youtube.com/playlist?list=PL9',
    });
  });

  it('apologises when the batch breaks, keeping none of it', async () => {
    api.answer = () => playlistAnswer([null]);
    const fake = checkingConversation({ isAddPlaylistMode: true });
    await processLinks(fake.ctx, [video('aaaaaaaaaaa'), playlist], { turn: 0 });
    expect(fake.texts().at(-1)).toBe(
      '😔 Sorry, something went wrong while processing your links. Please try again!',
    );
    expect(fake.snapshot).toMatchObject({
      state: 'waiting_links',
      processing: false,
      validatedLinks: [],
    });
  });

  it('changes nothing once the conversation has gone', async () => {
    let answer!: (value: FakeAnswer) => void;
    api.answer = () => new Promise((resolve) => (answer = resolve));
    const fake = checkingConversation({
      isAddPlaylistMode: true,
      snapshot: { spaceName: 'Reading' },
    });
    const batch = processLinks(fake.ctx, [playlist], { turn: 0 });
    await vi.waitFor(() => expect(api.requests).toHaveLength(1));
    fake.end();
    answer(playlistAnswer([{ url: video('aaaaaaaaaaa') }]));
    await batch;
    expect(fake.texts()).toHaveLength(1);
    expect(fake.snapshot).toMatchObject({ processing: true, validatedLinks: [] });
  });
});
