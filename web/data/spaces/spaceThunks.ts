import { createAsyncThunk } from '@reduxjs/toolkit';
import toast from 'react-hot-toast';
import { rejectionText } from '../api/failures';
import type {
  AddLinksResult,
  ApiEnvelope,
  LearningPath,
  PagedAnswer,
  ResourceLinkInput,
  ResourceMetadata,
  ResourceSummary,
  SharingSettingRequest,
  Space,
  SpaceSearchHit,
} from '../records';
import { listUserResourceSummaries } from '../resources/resourceService';
import * as spaceService from './spaceService';
import {
  listSharedSpaces,
  listUserSpaces,
  type NewSpaceBody,
  type SharingAnswer,
  type SpaceListAnswer,
} from './spaceService';

export type { SharingAnswer } from './spaceService';

export interface AnalyzeSpaceAnswer {
  resources?: { resourceId: string; resourceMetadata?: ResourceMetadata | null } | null;
  [key: string]: unknown;
}

export interface CreateSpaceData {
  title: string;
  description: string;
  resources: ResourceLinkInput[];
  createPlaylist?: boolean;
  playlistName?: string;
}

export interface AddLinksData {
  resources: ResourceLinkInput[];
  addMode: 'playlist' | 'individual';
  createPlaylist?: boolean;
  playlistName?: string;
}

/** What the space editor and the card's rename send: a title, or the whole ordered link list. */
export type UpdateSpaceData =
  { title: string } | { resources: { title: string; url: string }[] } | Record<string, unknown>;

/** True while the store holds an open space; the sharing answers toast only then. */
function hasOpenSpace(getState: () => unknown): boolean {
  const state = getState() as { spaces?: { currentSpace?: unknown } };
  return state.spaces?.currentSpace != null;
}

const createSpace = createAsyncThunk<
  Space,
  { userId: string; data: CreateSpaceData },
  { rejectValue: string }
>('spaces/', async ({ userId, data }, { rejectWithValue }) => {
  const body: NewSpaceBody = {
    userId,
    title: data.title,
    description: data.description,
    resources: data.resources,
  };
  if (data.createPlaylist !== undefined) body.createPlaylist = data.createPlaylist;
  if (data.playlistName !== undefined) body.playlistName = data.playlistName;
  try {
    return await spaceService.createSpace(body);
  } catch (error) {
    return rejectWithValue(rejectionText(error, 'Failed to create space'));
  }
});

const shareSpace = createAsyncThunk<
  SharingAnswer,
  { spaceId: string; sharingSetting: SharingSettingRequest }
>('spaces/share', async ({ spaceId, sharingSetting }, { getState }) => {
  try {
    const answer = await spaceService.shareSpace(spaceId, sharingSetting);
    if (answer?.data?.sharingSetting && hasOpenSpace(getState))
      toast.success('Invitation sent successfully');
    return answer;
  } catch (error) {
    toast.error((error as Error)?.message || 'Failed to send invitation');
    throw error;
  }
});

const getUserSpaces = createAsyncThunk<
  SpaceListAnswer,
  { userId: string; page?: number; limit?: number; viewMode?: string }
>('spaces/getUserSpaces', async ({ userId, page = 1, limit = 100, viewMode = 'all' }) => {
  return listUserSpaces(userId, { page, limit, viewMode });
});

const getAllSearchableSpaces = createAsyncThunk<
  SpaceListAnswer,
  { userId: string; viewMode?: string }
>('spaces/getAllSearchableSpaces', async ({ userId, viewMode = 'search' }) => {
  return listUserSpaces(userId, { viewMode });
});

const getSpaceById = createAsyncThunk<Space, { spaceId: string; token?: string | null }>(
  'spaces/getSpaceById',
  async ({ spaceId, token }) => spaceService.getSpace(spaceId, token),
);

const deleteSpace = createAsyncThunk<string, { spaceId: string }>(
  'spaces/deleteSpace',
  async ({ spaceId }) => {
    await spaceService.deleteSpace(spaceId);
    return spaceId;
  },
);

/** What a save refused as made on an older revision of the space rejects with, unless the back end says. */
export const staleSpaceText =
  'This space was changed elsewhere. Reload it to see the latest links, then save again.';

/**
 * Saves changes of a space. A save that names the `revision` it was made on
 * is refused with 409 once the space has changed since; it then rejects with
 * the back end's text, other failures as they come.
 */
const updateSpace = createAsyncThunk<
  Space,
  { spaceId: string; data: UpdateSpaceData },
  { rejectValue: string }
>('spaces/updateSpace', async ({ spaceId, data }, { rejectWithValue }) => {
  try {
    return await spaceService.updateSpace(spaceId, data);
  } catch (error) {
    if ((error as { response?: { status?: number } } | null)?.response?.status === 409)
      return rejectWithValue(rejectionText(error, staleSpaceText));
    throw error;
  }
});

const addLinks = createAsyncThunk<AddLinksResult, { spaceId: string; data: AddLinksData }>(
  'spaces/addLinks',
  async ({ spaceId, data }) => spaceService.addLinks(spaceId, data),
);

const analyzeSpace = createAsyncThunk<
  AnalyzeSpaceAnswer,
  { spaceId: string; resourceId: string; forceUpdate?: boolean }
>('spaces/analyzeSpace', async ({ spaceId, resourceId, forceUpdate = false }) =>
  spaceService.analyzeSpaceResource<AnalyzeSpaceAnswer>(spaceId, resourceId, forceUpdate),
);

const removeSharedUser = createAsyncThunk<SharingAnswer, { spaceId: string; email: string }>(
  'spaces/removeSharedUser',
  async ({ spaceId, email }, { getState }) => {
    try {
      const answer = await spaceService.removeSharedUser(spaceId, email);
      if (answer?.data?.sharingSetting && hasOpenSpace(getState))
        toast.success('User removed successfully');
      return answer;
    } catch (error) {
      toast.error((error as Error)?.message || 'Failed to remove user');
      throw error;
    }
  },
);

const getPublicUrl = createAsyncThunk<string, string>('spaces/getPublicUrl', async (spaceId) =>
  spaceService.getPublicUrl(spaceId),
);

const getSharedSpaces = createAsyncThunk<
  ApiEnvelope<Space[]>,
  { userId: string; page?: number; limit?: number }
>('spaces/getSharedSpaces', async ({ userId, page = 1, limit = 50 }) => {
  return listSharedSpaces(userId, { page, limit });
});

const getUserResourceSummaries = createAsyncThunk<
  PagedAnswer<ResourceSummary>,
  { userId: string; page?: number; limit?: number }
>('spaces/getUserResourceSummaries', async ({ userId, page = 1, limit = 50 }) =>
  listUserResourceSummaries(userId, { page, limit }),
);

const generateLearningPath = createAsyncThunk<
  LearningPath,
  { spaceId: string; masteryTopic?: string | null },
  { rejectValue: string }
>('spaces/generateLearningPath', async ({ spaceId, masteryTopic }, { rejectWithValue }) => {
  try {
    return await spaceService.generateLearningPath(spaceId, masteryTopic);
  } catch (error) {
    return rejectWithValue(rejectionText(error, 'Failed to generate learning path'));
  }
});

const cloneSpace = createAsyncThunk<
  Space,
  { spaceId: string; userId: string },
  { rejectValue: string }
>('spaces/cloneSpace', async ({ spaceId, userId }, { rejectWithValue }) => {
  try {
    return await spaceService.cloneSpace(spaceId, userId);
  } catch (error) {
    return rejectWithValue(rejectionText(error, 'Failed to clone space'));
  }
});

const searchSpaces = createAsyncThunk<
  ApiEnvelope<SpaceSearchHit[]>,
  { userId: string; query: string; limit?: number },
  { rejectValue: string }
>('spaces/searchSpaces', async ({ userId, query, limit = 10 }, { rejectWithValue, signal }) => {
  try {
    return await spaceService.searchSpaces({ userId, query, limit }, signal);
  } catch (error) {
    return rejectWithValue(rejectionText(error, 'Failed to search spaces'));
  }
});

export const spaceThunks = {
  createSpace,
  shareSpace,
  getUserSpaces,
  getAllSearchableSpaces,
  getSpaceById,
  deleteSpace,
  updateSpace,
  addLinks,
  analyzeSpace,
  removeSharedUser,
  getPublicUrl,
  getSharedSpaces,
  getUserResourceSummaries,
  generateLearningPath,
  cloneSpace,
  searchSpaces,
};
