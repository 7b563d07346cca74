import { describe, expect, it, vi } from 'vitest';
import type { Space } from '../../../../data/records';
import {
  isLocalHost,
  isValidLinkFormat,
  kindBadge,
  newRow,
  probeAddress,
  probeLinkReachable,
  rowVerdict,
  validateRows,
  type LinkRow,
} from './linkRows';
import { planSave } from './savePlan';

const validRow = (url: string, title = ''): LinkRow => ({
  ...newRow(url, title),
  status: { isValid: true, isChecking: false, isAccessible: true },
});

describe('a link row', () => {
  it.each([
    // [what, the rows' URLs, the row tested, verdict]
    ['a blank text', ['   '], 0, 'blank'],
    ['a full https address', ['https://example.com/a'], 0, 'valid'],
    ['an address without a scheme', ['example.com/a'], 0, 'valid'],
    ['a bare word (read as a host under https)', ['notes'], 0, 'valid'],
    ['leading blanks', ['  https://example.com'], 0, 'bad-format'],
    ['trailing blanks', ['https://example.com  '], 0, 'valid'],
    ['blanks inside the host', ['https://exa mple.com'], 0, 'bad-format'],
    [
      'webpages that differ only in letter case',
      ['https://a.test/X', 'https://A.TEST/x'],
      1,
      'duplicate',
    ],
    [
      'one video as short-host and watch links',
      ['https://youtu.be/dQw4w9WgXcQ', 'https://www.youtube.com/watch?v=dQw4w9WgXcQ'],
      0,
      'duplicate',
    ],
    [
      'identical channel pages (no video id)',
      ['https://www.youtube.com/@someone', 'https://www.youtube.com/@someone'],
      0,
      'valid',
    ],
    [
      'identical X links without a status id',
      ['https://x.com/ada', 'https://x.com/ada'],
      0,
      'valid',
    ],
    [
      'two links to one X status',
      ['https://x.com/ada/status/123', 'https://twitter.com/ada/status/123'],
      0,
      'duplicate',
    ],
    [
      'identical LinkedIn links without a post id',
      ['https://www.linkedin.com/in/ada', 'https://www.linkedin.com/in/ada'],
      1,
      'valid',
    ],
  ] as const)('with %s is %s', (_, urls, index, verdict) => {
    expect(rowVerdict(urls, index)).toBe(verdict);
  });

  it('tests the format on the text as typed', () => {
    expect(isValidLinkFormat('http://a.test')).toBe(true);
    expect(isValidLinkFormat('ftp://a.test')).toBe(true);
    expect(isValidLinkFormat('https://')).toBe(false);
  });

  it.each([
    ['https://www.youtube.com/watch?v=x', 'YouTube', 'youtube'],
    ['https://docs.google.com/document/d/1/edit', 'Google Doc', 'google-doc'],
    ['https://drive.google.com/file/d/1/view', 'Google Drive', 'google-drive'],
    ['https://example.com', 'Webpage', 'webpage'],
    ['https://github.com/u/r', 'GitHub', 'github'],
  ])('badges %s as %s', (url, label, modifier) => {
    expect(kindBadge(url)).toEqual({ label, modifier });
  });

  it('marks both duplicates and leaves the box under the one validated last', () => {
    const rows = [newRow('https://a.test/x'), newRow('https://A.test/X'), newRow('https://b.test')];
    const { rows: out, marker } = validateRows(rows, null, 'all', new Map());
    expect(out.map((row) => row.status.isValid)).toEqual([false, false, true]);
    expect(marker).toEqual({ index: 1, url: 'https://A.test/X' });
    // Fixing the lower row clears the marker when the row it names is found valid.
    const fixed = [out[0]!, { ...out[1]!, url: 'https://c.test' }, out[2]!];
    expect(
      validateRows(fixed, { index: 1, url: 'https://c.test' }, 'all', new Map()).marker,
    ).toBeNull();
  });

  it('starts a probe only for public http(s) addresses, and reuses an answer for the same address', () => {
    const public_ = newRow('example.com');
    const local = newRow('http://localhost:8790/api');
    const { rows } = validateRows(
      [public_, local],
      null,
      'all',
      new Map([[public_.id, { address: 'https://example.com/', reachable: false }]]),
    );
    expect(rows[0]!.status).toEqual({ isValid: true, isChecking: false, isAccessible: false });
    expect(rows[1]!.status).toEqual({ isValid: true, isChecking: false });
  });
});

describe('the reachability probe', () => {
  it.each([
    ['example.com/page', 'https://example.com/page'],
    ['  https://example.com/a b  ', 'https://example.com/a%20b'],
    ['HTTP://Example.COM', 'http://example.com/'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['https://user:secret@example.com/', null],
    ['notes', null],
    ['http://localhost:9527/', null],
    ['http://app.localhost/', null],
    ['http://127.0.0.1:8790/', null],
    ['http://2130706433/', null],
    ['http://0x7f.1/', null],
    ['http://10.1.2.3/', null],
    ['http://172.20.0.1/', null],
    ['http://192.168.1.1/', null],
    ['http://169.254.169.254/latest/meta-data', null],
    ['http://100.64.0.1/', null],
    ['http://0.0.0.0/', null],
    ['http://[::1]/', null],
    ['http://[::ffff:127.0.0.1]/', null],
    ['http://[fd00::1]/', null],
    ['http://[fe80::1]/', null],
    ['http://printer.local/', null],
    ['http://172.32.0.1/', 'http://172.32.0.1/'],
    ['http://[2606:4700::1111]/', 'http://[2606:4700::1111]/'],
  ])('goes to %s as %s', (typed, address) => {
    expect(probeAddress(typed)).toBe(address);
  });

  it('treats public names as public', () => {
    expect(isLocalHost('articles.example.test')).toBe(false);
    expect(isLocalHost('8.8.8.8')).toBe(false);
  });

  it('asks without credentials or referrer and never reads the answer', async () => {
    const fetcher = vi.fn().mockResolvedValue(new Response(null, { status: 404 }));
    await expect(
      probeLinkReachable('https://a.test/', new AbortController().signal, fetcher),
    ).resolves.toBe(true);
    expect(fetcher).toHaveBeenCalledWith(
      'https://a.test/',
      expect.objectContaining({
        method: 'GET',
        mode: 'no-cors',
        headers: { Accept: '*/*' },
        credentials: 'omit',
        referrerPolicy: 'no-referrer',
      }),
    );
  });

  it('answers unreachable when the request fails, is aborted, or outlasts its time limit', async () => {
    vi.useFakeTimers();
    try {
      const hanging = vi.fn(
        (_: unknown, init?: RequestInit) =>
          new Promise<Response>((_, reject) =>
            init!.signal!.addEventListener('abort', () => reject(new Error('aborted'))),
          ),
      );
      const slow = probeLinkReachable('https://slow.test/', new AbortController().signal, hanging);
      await vi.advanceTimersByTimeAsync(8000);
      await expect(slow).resolves.toBe(false);

      const controller = new AbortController();
      const cancelled = probeLinkReachable('https://a.test/', controller.signal, hanging);
      controller.abort();
      await expect(cancelled).resolves.toBe(false);
    } finally {
      vi.useRealTimers();
    }
    const refused = vi.fn().mockRejectedValue(new TypeError('Failed to fetch'));
    await expect(
      probeLinkReachable('https://a.test/', new AbortController().signal, refused),
    ).resolves.toBe(false);
  });

  it('sends no request for the four well-known sites', async () => {
    const fetcher = vi.fn();
    await expect(
      probeLinkReachable(
        'https://www.youtube.com/watch?v=1',
        new AbortController().signal,
        fetcher,
      ),
    ).resolves.toBe(true);
    expect(fetcher).not.toHaveBeenCalled();
  });
});

describe('saving the editor', () => {
  const space: Space = {
    id: 's1',
    title: 'Reading',
    resources: [
      { id: 'r1', title: 'One', link: 'https://one.test/', resourceType: 'webpage' },
      { id: 'r2', title: '', link: 'https://two.test/', resourceType: 'webpage' },
    ],
  };

  it('sends the title first and then the whole list, keeping rows whose probe failed or still runs, as http(s) addresses', () => {
    const rows: LinkRow[] = [
      validRow('https://one.test/', 'One'),
      {
        ...newRow('https://two.test/'),
        status: { isValid: true, isChecking: false, isAccessible: false },
      },
      { ...newRow('three.test/ '), status: { isValid: true, isChecking: true } },
    ];
    expect(planSave(space, '  Reading list ', rows)).toEqual({
      requests: [
        { title: 'Reading list' },
        {
          resources: [
            { title: 'One', url: 'https://one.test/' },
            { title: 'https://two.test/', url: 'https://two.test/' },
            { title: 'https://three.test/', url: 'https://three.test/' },
          ],
        },
      ],
      urls: ['https://one.test/', 'https://two.test/', 'https://three.test/'],
    });
  });

  it('sends only the title, only the list, or nothing, as changed', () => {
    const same = [validRow('https://one.test/', 'One'), validRow('https://two.test/')];
    expect(planSave(space, 'Renamed', same)).toMatchObject({
      requests: [
        { title: 'Renamed' },
        { resources: [{ title: 'One' }, { title: 'https://two.test/' }] },
      ],
    });
    const titled = {
      ...space,
      resources: [space.resources![0]!, { ...space.resources![1]!, title: 'Two' }],
    };
    const unchanged = [validRow('https://one.test/', 'One'), validRow('https://two.test/', 'Two')];
    expect(planSave(titled, 'Renamed', unchanged)).toEqual({
      requests: [{ title: 'Renamed' }],
      urls: ['https://one.test/', 'https://two.test/'],
    });
    expect(planSave(titled, 'Reading', unchanged)).toMatchObject({ requests: [] });
    const retitled = [validRow('https://one.test/', 'Uno'), unchanged[1]!];
    expect(planSave(titled, 'Reading', retitled)).toMatchObject({
      requests: [{ resources: [{ title: 'Uno' }, { title: 'Two' }] }],
    });
  });

  it.each([
    [
      'a blank row',
      ['https://one.test/', ' '],
      'Reading',
      'Please fill in all resource links or remove empty rows',
    ],
    [
      'a duplicate',
      ['https://one.test/', 'https://ONE.test/'],
      'Reading',
      'Please fix duplicate URL before saving',
    ],
    [
      'a text that is no URL',
      ['https://one.test/', ' https://two.test'],
      'Reading',
      'Please fix the links that are not valid URLs before saving',
    ],
    ['a blank title', ['https://one.test/'], '   ', 'Please enter a title for your space'],
    ['no row at all', [], 'Reading', 'Please add at least one valid link'],
  ])('refuses %s and sends nothing', (_, urls, title, refusal) => {
    expect(
      planSave(
        space,
        title,
        urls.map((url) => validRow(url)),
      ),
    ).toEqual({ refusal });
  });
});
