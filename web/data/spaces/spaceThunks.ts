import { createAsyncThunk } from '@reduxjs/toolkit';
import toast from 'react-hot-toast';
import { apiClient } from '../api/apiClient';
import { rejectionText } from '../api/failures';
import type {
  AddLinksResult,
  ApiEnvelope,
  LearningPath,
  PagedAnswer,
  ResourceLinkInput,
  ResourceMetadata,
  ResourceSummary,
  SharingSetting,
  SharingSettingRequest,
  Space,
  SpaceSearchHit,
} from '../records';
import { path, withShareToken } from '../requestPaths';
import { listSharedSpaces, listUserSpaces, type SpaceListAnswer } from './spaceService';

export type SharingAnswer = ApiEnvelope<{ sharingSetting?: SharingSetting | null }>;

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
  const body: Record<string, unknown> = {
    userId,
    title: data.title,
    description: data.description,
    resources: data.resources,
  };
  if (data.createPlaylist !== undefined) body.createPlaylist = data.createPlaylist;
  if (data.playlistName !== undefined) body.playlistName = data.playlistName;
  try {
    return (await apiClient.post<Space>('/spaces', body)).data;
  } catch (error) {
    return rejectWithValue(rejectionText(error, 'Failed to create space'));
  }
});

const shareSpace = createAsyncThunk<
  SharingAnswer,
  { spaceId: string; sharingSetting: SharingSettingRequest }
>('spaces/share', async ({ spaceId, sharingSetting }, { getState }) => {
  try {
    const answer = (
      await apiClient.post<SharingAnswer>(path`spaces/${spaceId}/share`, { sharingSetting })
    ).data;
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
  async ({ spaceId, token }) => {
    const address = token
      ? withShareToken(path`/public/spaces/${spaceId}/`, token)
      : path`/spaces/${spaceId}`;
    return (await apiClient.get<Space>(address)).data;
  },
);

const deleteSpace = createAsyncThunk<string, { spaceId: string }>(
  'spaces/deleteSpace',
  async ({ spaceId }) => {
    await apiClient.delete(path`/spaces/${spaceId}`);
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
    return (await apiClient.put<Space>(path`/spaces/${spaceId}`, data)).data;
  } catch (error) {
    if ((error as { response?: { status?: number } } | null)?.response?.status === 409)
      return rejectWithValue(rejectionText(error, staleSpaceText));
    throw error;
  }
});

const addLinks = createAsyncThunk<AddLinksResult, { spaceId: string; data: AddLinksData }>(
  'spaces/addLinks',
  async ({ spaceId, data }) =>
    (await apiClient.put<AddLinksResult>(path`/spaces/${spaceId}/links`, data)).data,
);

const analyzeSpace = createAsyncThunk<
  AnalyzeSpaceAnswer,
  { spaceId: string; resourceId: string; forceUpdate?: boolean }
>('spaces/analyzeSpace', async ({ spaceId, resourceId, forceUpdate = false }) => {
  const query = `?resourceId=${encodeURIComponent(resourceId)}&forceUpdate=${forceUpdate ? 'true' : 'false'}`;
  return (await apiClient.post<AnalyzeSpaceAnswer>(path`/spaces/${spaceId}/analyze` + query)).data;
});

const removeSharedUser = createAsyncThunk<SharingAnswer, { spaceId: string; email: string }>(
  'spaces/removeSharedUser',
  async ({ spaceId, email }, { getState }) => {
    try {
      const answer = (
        await apiClient.delete<SharingAnswer>(path`/spaces/${spaceId}/shared-users`, {
          data: { email },
          headers: { 'Content-Type': 'application/json' },
        })
      ).data;
      if (answer?.data?.sharingSetting && hasOpenSpace(getState))
        toast.success('User removed successfully');
      return answer;
    } catch (error) {
      toast.error((error as Error)?.message || 'Failed to remove user');
      throw error;
    }
  },
);

const getPublicUrl = createAsyncThunk<string, string>(
  'spaces/getPublicUrl',
  async (spaceId) => (await apiClient.get<string>(path`/spaces/${spaceId}/public`)).data,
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
>('spaces/getUserResourceSummaries', async ({ userId, page = 1, limit = 50 }) => {
  return (
    await apiClient.get<PagedAnswer<ResourceSummary>>(path`/user/${userId}/resources`, {
      params: { page, limit },
    })
  ).data;
});

const generateLearningPath = createAsyncThunk<
  LearningPath,
  { spaceId: string; masteryTopic?: string | null },
  { rejectValue: string }
>('spaces/generateLearningPath', async ({ spaceId, masteryTopic }, { rejectWithValue }) => {
  const body = masteryTopic ? { masteryTopic } : {};
  try {
    return (await apiClient.post<LearningPath>(path`/spaces/${spaceId}/learning-path`, body)).data;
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
    return (await apiClient.post<Space>(path`/spaces/${spaceId}/clone`, { userId })).data;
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
    return (
      await apiClient.post<ApiEnvelope<SpaceSearchHit[]>>(
        '/spaces/search',
        { userId, query, limit },
        { signal },
      )
    ).data;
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
