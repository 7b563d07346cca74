import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeApi, type FakeAnswer } from '../../test/fakeApi';
import { getSpace } from '../../data/spaces/spaceService';
import { preparePdf } from '../../features/workspace/preview/pdfPrefetch';
import { askForOpenedWorkspace, workspaceAddress } from './openedWorkspace';

vi.mock('../../features/workspace/preview/pdfPrefetch', () => ({ preparePdf: vi.fn() }));

const api = installFakeApi();
const space = {
  id: 'S1',
  title: 'Reading list',
  resources: [
    { id: 'R0', link: 'https://example.test/a.pdf' },
    { id: 'R1', link: 'https://example.test/manual.pdf' },
  ],
};

beforeEach(() => {
  vi.mocked(preparePdf).mockClear();
  api.answer = () => ({ status: 200, body: space });
});

describe('workspaceAddress', () => {
  it.each([
    ['/open-space/S1/R1', { spaceId: 'S1', resourceId: 'R1', isPublic: false }],
    ['/open-space/S%201/R1/', { spaceId: 'S 1', resourceId: 'R1', isPublic: false }],
    ['/public/spaces/S1/R1', { spaceId: 'S1', resourceId: 'R1', isPublic: true }],
    ['/open-space/S1', null],
    ['/open-space/S1/R1/more', null],
    ['/open-space/%E0/R1', null],
    ['/spaces', null],
  ])('%s', (pathname, expected) => expect(workspaceAddress(pathname)).toEqual(expected));
});

describe('askForOpenedWorkspace', () => {
  it("asks for the space, prepares the resource's PDF from its answer, and hands that answer to the space page once", async () => {
    askForOpenedWorkspace('/open-space/S1/R1');
    await vi.waitFor(() =>
      expect(preparePdf).toHaveBeenCalledWith('https://example.test/manual.pdf'),
    );

    expect(await getSpace('S1')).toEqual(space);
    expect(api.requests).toHaveLength(1);
    // Taken over once: a later read asks again.
    await getSpace('S1');
    expect(api.requests).toHaveLength(2);
  });

  it('hands a failed answer over as it came, and leaves another space and a share link to their own requests', async () => {
    const failed: FakeAnswer = { status: 500, body: {} };
    api.answer = () => failed;
    askForOpenedWorkspace('/open-space/S1/R1');
    await expect(getSpace('S1')).rejects.toThrow();
    api.answer = () => ({ status: 200, body: space });
    askForOpenedWorkspace('/open-space/S1/R1');
    await getSpace('S2');
    await getSpace('S1', 'share-token');
    expect(api.requests.map((request) => request.url)).toEqual([
      '/spaces/S1',
      '/spaces/S1',
      '/spaces/S2',
      '/public/spaces/S1/?token=share-token',
    ]);
    expect(preparePdf).toHaveBeenCalledTimes(1);
  });

  it('asks for nothing at other addresses or on the public page', async () => {
    for (const pathname of ['/', '/open-space/S1', '/public/spaces/S1/R1'])
      askForOpenedWorkspace(pathname);
    expect(api.requests).toEqual([]);
  });
});
