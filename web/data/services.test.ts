import { configureStore } from '@reduxjs/toolkit';
import { describe, expect, it, vi } from 'vitest';
import { apiClient } from './api/apiClient';
import { fileThunks } from './files/fileThunks';
import { memoryThunks } from './memory/memoryThunks';
import { resourceThunks } from './resources/resourceThunks';
import * as spaceService from './spaces/spaceService';
import { acceptSpaceInvitation, invitationFailureText } from './spaces/spaceService';
import { spaceThunks } from './spaces/spaceThunks';
import { installFakeApi } from '../test/fakeApi';

const api = installFakeApi();

/** A store with no slices: the thunks' requests are what these tests look at. */
function bareStore() {
  return configureStore({ reducer: { none: (state: null = null) => state } });
}

type Call = () => Promise<unknown>;
/** Dispatches a thunk on a fresh store and answers what the thunk returns. */
const dispatch = <R>(thunk: (...args: never[]) => R): R =>
  bareStore().dispatch(thunk as never) as R;

const odd = 'a/b?c#d e';
const oddSegment = 'a%2Fb%3Fc%23d%20e';
const token = 'tok&en=1/+';
const tokenQuery = 'tok%26en%3D1%2F%2B';
const links = [{ title: 'https://example.com/a', url: 'https://example.com/a' }];

describe('requests of the data layer', () => {
  it.each<[string, Call, string, string, unknown]>([
    // Spaces
    [
      'createSpace without playlist fields',
      () =>
        dispatch(
          spaceThunks.createSpace({
            userId: 'u1',
            data: { title: 'T', description: '', resources: links },
          }),
        ),
      'POST',
      '/spaces',
      { userId: 'u1', title: 'T', description: '', resources: links },
    ],
    [
      'createSpace with playlist fields',
      () =>
        dispatch(
          spaceThunks.createSpace({
            userId: 'u1',
            data: {
              title: 'T',
              description: 'd',
              resources: [],
              createPlaylist: false,
              playlistName: 'P',
            },
          }),
        ),
      'POST',
      '/spaces',
      {
        userId: 'u1',
        title: 'T',
        description: 'd',
        resources: [],
        createPlaylist: false,
        playlistName: 'P',
      },
    ],
    [
      'shareSpace',
      () =>
        dispatch(
          spaceThunks.shareSpace({
            spaceId: odd,
            sharingSetting: { isPublic: true, sharedUsers: ['a@b.c'], sharedTeams: [] },
          }),
        ),
      'POST',
      `spaces/${oddSegment}/share`,
      { sharingSetting: { isPublic: true, sharedUsers: ['a@b.c'], sharedTeams: [] } },
    ],
    [
      'getUserSpaces with its defaults',
      () => dispatch(spaceThunks.getUserSpaces({ userId: odd })),
      'GET',
      `/spaces/user/${oddSegment}?page=1&limit=100&viewMode=all`,
      undefined,
    ],
    [
      'getAllSearchableSpaces',
      () => dispatch(spaceThunks.getAllSearchableSpaces({ userId: 'u1' })),
      'GET',
      '/spaces/user/u1?viewMode=search',
      undefined,
    ],
    [
      'getSpaceById',
      () => dispatch(spaceThunks.getSpaceById({ spaceId: odd })),
      'GET',
      `/spaces/${oddSegment}`,
      undefined,
    ],
    [
      'getSpaceById with an empty token',
      () => dispatch(spaceThunks.getSpaceById({ spaceId: 's1', token: '' })),
      'GET',
      '/spaces/s1',
      undefined,
    ],
    [
      'getSpaceById with a share token',
      () => dispatch(spaceThunks.getSpaceById({ spaceId: odd, token })),
      'GET',
      `/public/spaces/${oddSegment}/?token=${tokenQuery}`,
      undefined,
    ],
    [
      'deleteSpace',
      () => dispatch(spaceThunks.deleteSpace({ spaceId: odd })),
      'DELETE',
      `/spaces/${oddSegment}`,
      undefined,
    ],
    [
      'updateSpace',
      () => dispatch(spaceThunks.updateSpace({ spaceId: 's1', data: { title: 'New' } })),
      'PUT',
      '/spaces/s1',
      { title: 'New' },
    ],
    [
      'addLinks',
      () =>
        dispatch(
          spaceThunks.addLinks({
            spaceId: 's1',
            data: {
              resources: links,
              addMode: 'playlist',
              createPlaylist: true,
              playlistName: 'P',
            },
          }),
        ),
      'PUT',
      '/spaces/s1/links',
      { resources: links, addMode: 'playlist', createPlaylist: true, playlistName: 'P' },
    ],
    [
      'analyzeSpace without forceUpdate',
      () => dispatch(spaceThunks.analyzeSpace({ spaceId: 's1', resourceId: odd })),
      'POST',
      `/spaces/s1/analyze?resourceId=${oddSegment}&forceUpdate=false`,
      undefined,
    ],
    [
      'analyzeSpace with forceUpdate',
      () =>
        dispatch(spaceThunks.analyzeSpace({ spaceId: 's1', resourceId: 'r1', forceUpdate: true })),
      'POST',
      '/spaces/s1/analyze?resourceId=r1&forceUpdate=true',
      undefined,
    ],
    [
      'removeSharedUser',
      () => dispatch(spaceThunks.removeSharedUser({ spaceId: 's1', email: 'a@b.c' })),
      'DELETE',
      '/spaces/s1/shared-users',
      { email: 'a@b.c' },
    ],
    [
      'getPublicUrl',
      () => dispatch(spaceThunks.getPublicUrl(odd)),
      'GET',
      `/spaces/${oddSegment}/public`,
      undefined,
    ],
    [
      'getSharedSpaces',
      () => dispatch(spaceThunks.getSharedSpaces({ userId: 'u1' })),
      'GET',
      '/spaces/shared-with/u1?page=1&limit=50',
      undefined,
    ],
    [
      'getUserResourceSummaries',
      () => dispatch(spaceThunks.getUserResourceSummaries({ userId: 'u1', page: 3 })),
      'GET',
      '/user/u1/resources?page=3&limit=50',
      undefined,
    ],
    [
      'generateLearningPath with a topic',
      () => dispatch(spaceThunks.generateLearningPath({ spaceId: 's1', masteryTopic: 'Rust' })),
      'POST',
      '/spaces/s1/learning-path',
      { masteryTopic: 'Rust' },
    ],
    [
      'generateLearningPath with an empty topic',
      () => dispatch(spaceThunks.generateLearningPath({ spaceId: 's1', masteryTopic: '' })),
      'POST',
      '/spaces/s1/learning-path',
      {},
    ],
    [
      'cloneSpace',
      () => dispatch(spaceThunks.cloneSpace({ spaceId: 's1', userId: 'u2' })),
      'POST',
      '/spaces/s1/clone',
      { userId: 'u2' },
    ],
    [
      'searchSpaces',
      () => dispatch(spaceThunks.searchSpaces({ userId: 'u1', query: 'rust' })),
      'POST',
      '/spaces/search',
      { userId: 'u1', query: 'rust', limit: 10 },
    ],
    [
      'updateSharedUserStatus',
      () => spaceService.updateSharedUserStatus({ email: 'a@b.c', status: 'accepted' }),
      'PUT',
      '/spaces/update/pendingInviatation',
      { email: 'a@b.c', status: 'accepted' },
    ],
    [
      'extractPlaylistLinks',
      () => spaceService.extractPlaylistLinks('https://www.youtube.com/playlist?list=PL1'),
      'POST',
      '/spaces/extract-playlist',
      { url: 'https://www.youtube.com/playlist?list=PL1' },
    ],
    [
      'listPlaylists',
      () => spaceService.listPlaylists(odd),
      'GET',
      `/spaces/${oddSegment}/playlists`,
      undefined,
    ],
    [
      'getPlaylist',
      () => spaceService.getPlaylist('s1', odd),
      'GET',
      `/spaces/s1/playlists/${oddSegment}`,
      undefined,
    ],
    [
      'createPlaylist',
      () => spaceService.createPlaylist('s1', { name: 'P' }),
      'POST',
      '/spaces/s1/playlists',
      { name: 'P' },
    ],
    [
      'updatePlaylist',
      () => spaceService.updatePlaylist('s1', 'p1', { name: 'Q' }),
      'PATCH',
      '/spaces/s1/playlists/p1',
      { name: 'Q' },
    ],
    [
      'deletePlaylist',
      () => spaceService.deletePlaylist('s1', 'p1'),
      'DELETE',
      '/spaces/s1/playlists/p1',
      undefined,
    ],
    [
      'addResourcesToPlaylist',
      () => spaceService.addResourcesToPlaylist('s1', 'p1', ['r1', 'r2']),
      'POST',
      '/spaces/s1/playlists/p1/resources',
      { resourceIds: ['r1', 'r2'] },
    ],
    [
      'removeResourceFromPlaylist',
      () => spaceService.removeResourceFromPlaylist('s1', 'p1', odd),
      'DELETE',
      `/spaces/s1/playlists/p1/resources/${oddSegment}`,
      undefined,
    ],
    [
      'acceptSpaceInvitation by user id',
      () => acceptSpaceInvitation(odd, 'u1'),
      'POST',
      `/spaces/${oddSegment}/accept-invitation`,
      { userId: 'u1' },
    ],
    [
      'acceptSpaceInvitation by e-mail address',
      () => acceptSpaceInvitation('s1', undefined, 'a@b.c'),
      'POST',
      '/spaces/s1/accept-invitation',
      { userEmail: 'a@b.c' },
    ],
    // Resources
    [
      'updateResource',
      () => dispatch(resourceThunks.updateResource({ resourceId: odd, updates: { title: 'T' } })),
      'PUT',
      `/resources/${oddSegment}`,
      { title: 'T' },
    ],
    [
      'deleteResource',
      () => dispatch(resourceThunks.deleteResource(odd)),
      'DELETE',
      `resources/${oddSegment}`,
      undefined,
    ],
    [
      'getRecentResources with its defaults',
      () => dispatch(resourceThunks.getRecentResources()),
      'GET',
      '/resources/recent?limit=10&shuffle=false',
      undefined,
    ],
    [
      'getRecentResources for some spaces',
      () =>
        dispatch(
          resourceThunks.getRecentResources({ limit: 5, shuffle: true, spaceIds: ['a', 'b'] }),
        ),
      'GET',
      '/resources/recent?limit=5&shuffle=true&spaceIds=a,b',
      undefined,
    ],
    [
      'getRecentResources for an empty list of spaces',
      () => dispatch(resourceThunks.getRecentResources({ spaceIds: [] })),
      'GET',
      '/resources/recent?limit=10&shuffle=false&spaceIds=',
      undefined,
    ],
    [
      'updateUserMap',
      () =>
        dispatch(
          resourceThunks.updateUserMap({
            spaceId: 's1',
            analysisId: odd,
            nodeLocation: { type: 'subbranch', branchIndex: 1, subbranchIndex: 2, field: 'name' },
            value: 'New name',
            mapType: 'BreakDown',
          }),
        ),
      'PUT',
      `/maps/${oddSegment}`,
      {
        spaceId: 's1',
        analysis_id: odd,
        nodeLocation: { type: 'subbranch', branchIndex: 1, subbranchIndex: 2, field: 'name' },
        value: 'New name',
        mapType: 'BreakDown',
      },
    ],
    // Memory
    [
      'getPostsBySpaceIdResourceId',
      () => dispatch(memoryThunks.getPostsBySpaceIdResourceId({ spaceId: odd, resourceId: 'r1' })),
      'GET',
      `/posts/space/${oddSegment}/r1`,
      undefined,
    ],
    [
      'getPostsBySpaceIdResourceId with a share token',
      () =>
        dispatch(
          memoryThunks.getPostsBySpaceIdResourceId({
            spaceId: 's1',
            resourceId: odd,
            accessToken: token,
          }),
        ),
      'GET',
      `/posts/public/space/s1/${oddSegment}/?token=${tokenQuery}`,
      undefined,
    ],
    [
      'updateLearningMemory with only a status',
      () =>
        dispatch(memoryThunks.updateLearningMemory({ memoryId: odd, learningStatus: 'Learned' })),
      'PATCH',
      `/memory/${oddSegment}`,
      { learningStatus: 'Learned' },
    ],
    [
      'updateLearningMemory with both fields',
      () =>
        dispatch(
          memoryThunks.updateLearningMemory({
            memoryId: 'm1',
            signalUsefulness: 'Very Useful',
            learningStatus: 'Learned',
          }),
        ),
      'PATCH',
      '/memory/m1',
      { signalUsefulness: 'Very Useful', learningStatus: 'Learned' },
    ],
    // Files
    [
      'getResourceByExtractionId',
      () => dispatch(fileThunks.getResourceByExtractionId(odd)),
      'GET',
      `/resources/by-extraction/${oddSegment}`,
      undefined,
    ],
    [
      'getFilesByResourceId',
      () => dispatch(fileThunks.getFilesByResourceId({ userResourceId: odd })),
      'GET',
      `/getFiles/${oddSegment}`,
      undefined,
    ],
    [
      'getFilesByResourceId with a share token',
      () => dispatch(fileThunks.getFilesByResourceId({ userResourceId: 'r1', accessToken: token })),
      'GET',
      `/getFiles/public/r1/?token=${tokenQuery}`,
      undefined,
    ],
    [
      'getPreviewFileUrl',
      () => dispatch(fileThunks.getPreviewFileUrl({ fileId: odd })),
      'GET',
      `/file/previewUrl/${oddSegment}`,
      undefined,
    ],
    [
      'getPreviewFileUrl with a share token',
      () => dispatch(fileThunks.getPreviewFileUrl({ fileId: 'f1', accessToken: token })),
      'GET',
      `/file/previewUrl/public/f1/?token=${tokenQuery}`,
      undefined,
    ],
    [
      'deleteFile',
      () => dispatch(fileThunks.deleteFile({ fileId: odd })),
      'DELETE',
      `/deleteFile?id=${oddSegment}`,
      undefined,
    ],
  ])('%s sends the request the back end expects', async (_, call, method, url, body) => {
    await call();
    expect(api.requests).toHaveLength(1);
    const [request] = api.requests;
    expect(request?.method).toBe(method);
    expect(request?.url).toBe(url);
    expect(request?.body).toEqual(body);
  });

  it('sends the removal of a shared user as JSON', async () => {
    await dispatch(spaceThunks.removeSharedUser({ spaceId: 's1', email: 'a@b.c' }));
    expect(api.requests[0]?.headers.get('Content-Type')).toMatch(/^application\/json/);
  });

  it('refuses an id that would climb out of its path segment', async () => {
    const result = await dispatch(spaceThunks.getSpaceById({ spaceId: '..' }));
    expect(result.type).toBe('spaces/getSpaceById/rejected');
    expect(api.requests).toHaveLength(0);
  });
});

describe('multipart uploads', () => {
  it('sends one "file" part per file in order, then the fields, and "userResourceId" only when given', async () => {
    const first = new Blob(['one'], { type: 'image/jpeg' });
    const second = new Blob(['second'], { type: 'image/jpeg' });
    await dispatch(
      fileThunks.uploadFile({
        files: [first, second],
        fileType: 'screenshot',
        entityId: 'u1',
        entityName: 'Ada',
      }),
    );
    await dispatch(
      fileThunks.uploadFile({
        files: [first],
        fileType: 'screenshot',
        entityId: 'u1',
        entityName: '',
        userResourceId: 'r9',
      }),
    );
    const [withoutResource, withResource] = api.requests.map((request) => request.body as FormData);
    expect(api.requests.map((request) => [request.method, request.url])).toEqual([
      ['POST', '/uploadFile'],
      ['POST', '/uploadFile'],
    ]);
    expect([...withoutResource!.keys()]).toEqual([
      'file',
      'file',
      'fileType',
      'entityId',
      'entityName',
    ]);
    const files = withoutResource!.getAll('file') as File[];
    expect(files.map((file) => file.size)).toEqual([3, 6]);
    expect([...withResource!.entries()].slice(1).map(([key, value]) => [key, value])).toEqual([
      ['fileType', 'screenshot'],
      ['entityId', 'u1'],
      ['entityName', ''],
      ['userResourceId', 'r9'],
    ]);
  });
});

describe('answers and failures', () => {
  it.each<[string, Call, string]>([
    [
      'createSpace',
      () =>
        dispatch(
          spaceThunks.createSpace({
            userId: 'u',
            data: { title: '', description: '', resources: [] },
          }),
        ),
      'Failed to create space',
    ],
    [
      'generateLearningPath',
      () => dispatch(spaceThunks.generateLearningPath({ spaceId: 's' })),
      'Failed to generate learning path',
    ],
    [
      'cloneSpace',
      () => dispatch(spaceThunks.cloneSpace({ spaceId: 's', userId: 'u' })),
      'Failed to clone space',
    ],
    [
      'searchSpaces',
      () => dispatch(spaceThunks.searchSpaces({ userId: 'u', query: 'q' })),
      'Failed to search spaces',
    ],
  ])("%s rejects with the back end's error text, else with its own", async (_, call, fallback) => {
    api.answer = () => ({ status: 400, body: { error: 'Title taken' } });
    expect(((await call()) as { payload: unknown }).payload).toBe('Title taken');
    api.answer = () => ({ status: 500, body: '<html>oops</html>' });
    expect(((await call()) as { payload: unknown }).payload).toBe(fallback);
    api.answer = () => {
      throw new Error('down');
    };
    expect(((await call()) as { payload: unknown }).payload).toBe(fallback);
  });

  it.each<[string, Call]>([
    ['getUserSpaces', () => dispatch(spaceThunks.getUserSpaces({ userId: 'u' }))],
    ['getSpaceById', () => dispatch(spaceThunks.getSpaceById({ spaceId: 's' }))],
    [
      'updateResource',
      () => dispatch(resourceThunks.updateResource({ resourceId: 'r', updates: {} })),
    ],
    [
      'getPostsBySpaceIdResourceId',
      () => dispatch(memoryThunks.getPostsBySpaceIdResourceId({ spaceId: 's', resourceId: 'r' })),
    ],
    [
      'getFilesByResourceId',
      () => dispatch(fileThunks.getFilesByResourceId({ userResourceId: 'r' })),
    ],
  ])("%s lets the HTTP client's error pass", async (_, call) => {
    api.answer = () => ({ status: 401, body: { error: 'not yours' } });
    const action = (await call()) as {
      error: { message?: string; name?: string };
      payload?: unknown;
    };
    expect(action.error.message).toBe('Request failed with status code 401');
    expect(action.error.name).toBe('AxiosError');
    expect(action.payload).toBeUndefined();
  });

  it('resolves a deleted space with its id and a deleted resource with {resourceId}', async () => {
    expect((await dispatch(spaceThunks.deleteSpace({ spaceId: 's1' }))).payload).toBe('s1');
    expect((await dispatch(resourceThunks.deleteResource('r1'))).payload).toEqual({
      resourceId: 'r1',
    });
  });

  it('resolves a map edit with exactly its message, map and version flag', async () => {
    api.answer = () => ({
      status: 200,
      body: { message: 'ok', map: { mapData: { branches: [] } }, isNewVersion: true, extra: 1 },
    });
    const action = await dispatch(
      resourceThunks.updateUserMap({
        spaceId: 's',
        analysisId: 'a',
        nodeLocation: { type: 'root', field: 'name' },
        value: 'v',
        mapType: 'BreakDown',
      }),
    );
    expect(action.payload).toEqual({
      message: 'ok',
      map: { mapData: { branches: [] } },
      isNewVersion: true,
    });
  });

  it.each([[null], [undefined], [[{ id: 'p1', name: 'P' }]]])(
    'lists playlists answered with %j as an array',
    async (body) => {
      api.answer = () => ({ status: 200, body });
      expect(await spaceService.listPlaylists('s1')).toEqual(Array.isArray(body) ? body : []);
    },
  );

  it("passes a plain call's HTTP error through unchanged", async () => {
    api.answer = () => ({ status: 404 });
    await expect(spaceService.getPlaylist('s', 'p')).rejects.toMatchObject({
      name: 'AxiosError',
      message: 'Request failed with status code 404',
    });
  });

  it('passes an error object from the invitation through, and names any other failure', async () => {
    api.answer = () => ({ status: 410 });
    await expect(acceptSpaceInvitation('s1', 'u1')).rejects.toMatchObject({
      message: 'Request failed with status code 410',
    });
    vi.spyOn(apiClient, 'post').mockRejectedValue('nope');
    await expect(acceptSpaceInvitation('s1', 'u1')).rejects.toThrow(invitationFailureText);
  });
});

describe('type strings', () => {
  it('finds only thunks among the space thunks', () => {
    const plain = Object.entries(spaceThunks).filter(
      ([, thunk]) => typeof (thunk as { typePrefix?: unknown }).typePrefix !== 'string',
    );
    expect(plain.map(([name]) => name)).toEqual([]);
  });

  it.each([
    ['spaces/', spaceThunks.createSpace],
    ['spaces/share', spaceThunks.shareSpace],
    ['spaces/getUserSpaces', spaceThunks.getUserSpaces],
    ['spaces/getAllSearchableSpaces', spaceThunks.getAllSearchableSpaces],
    ['spaces/getSpaceById', spaceThunks.getSpaceById],
    ['spaces/deleteSpace', spaceThunks.deleteSpace],
    ['spaces/updateSpace', spaceThunks.updateSpace],
    ['spaces/addLinks', spaceThunks.addLinks],
    ['spaces/analyzeSpace', spaceThunks.analyzeSpace],
    ['spaces/removeSharedUser', spaceThunks.removeSharedUser],
    ['spaces/getPublicUrl', spaceThunks.getPublicUrl],
    ['spaces/getSharedSpaces', spaceThunks.getSharedSpaces],
    ['spaces/getUserResourceSummaries', spaceThunks.getUserResourceSummaries],
    ['spaces/generateLearningPath', spaceThunks.generateLearningPath],
    ['spaces/cloneSpace', spaceThunks.cloneSpace],
    ['spaces/searchSpaces', spaceThunks.searchSpaces],
    ['resources/updateResource', resourceThunks.updateResource],
    ['resources/deleteResource', resourceThunks.deleteResource],
    ['resources/getRecent', resourceThunks.getRecentResources],
    ['resources/updateUserMap', resourceThunks.updateUserMap],
    ['memory/getPostsBySpaceIdResourceId', memoryThunks.getPostsBySpaceIdResourceId],
    ['memory/updateLearningMemory', memoryThunks.updateLearningMemory],
    ['files/uploadFile', fileThunks.uploadFile],
    ['resources/getByExtractionId', fileThunks.getResourceByExtractionId],
    ['files/getByResourceId', fileThunks.getFilesByResourceId],
    ['/files/getPreviewUrl', fileThunks.getPreviewFileUrl],
    ['file/deleteFile', fileThunks.deleteFile],
  ] as const)(
    'names the three actions of the thunk "%s" after its type string',
    (prefix, thunk) => {
      expect(thunk.typePrefix).toBe(prefix);
      expect([thunk.pending.type, thunk.fulfilled.type, thunk.rejected.type]).toEqual(
        ['pending', 'fulfilled', 'rejected'].map((phase) => `${prefix}/${phase}`),
      );
    },
  );
});
