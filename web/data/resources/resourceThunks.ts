import { createAsyncThunk } from '@reduxjs/toolkit';
import { apiClient } from '../api/apiClient';
import type { AnalysisHierarchy, RecentResource, Resource } from '../records';
import { path } from '../requestPaths';

/** The address of one node of an analysis map, sent with a map edit. */
export interface NodeLocation {
  type: 'root' | 'branch' | 'subbranch';
  branchIndex?: number;
  subbranchIndex?: number;
  field: string;
}

export interface UpdateUserMapArgs {
  spaceId: string;
  analysisId: string;
  nodeLocation: NodeLocation;
  value: string;
  mapType: string;
}

export interface UserMapAnswer {
  message?: string;
  map?: { mapData: AnalysisHierarchy; [key: string]: unknown } | null;
  isNewVersion?: boolean;
}

export interface RecentResourcesArgs {
  limit?: number;
  shuffle?: boolean;
  spaceIds?: string[];
}

const updateResource = createAsyncThunk<
  Resource,
  { resourceId: string; updates: Partial<Resource> }
>(
  'resources/updateResource',
  async ({ resourceId, updates }) =>
    (await apiClient.put<Resource>(path`/resources/${resourceId}`, updates)).data,
);

const deleteResource = createAsyncThunk<{ resourceId: string }, string>(
  'resources/deleteResource',
  async (resourceId) => {
    await apiClient.delete(path`resources/${resourceId}`);
    return { resourceId };
  },
);

const getRecentResources = createAsyncThunk<RecentResource[], RecentResourcesArgs | undefined>(
  'resources/getRecent',
  async ({ limit = 10, shuffle = false, spaceIds } = {}, { signal }) => {
    const params: Record<string, unknown> = { limit, shuffle };
    if (spaceIds) params.spaceIds = spaceIds.join(',');
    return (await apiClient.get<RecentResource[]>('/resources/recent', { params, signal })).data;
  },
);

const updateUserMap = createAsyncThunk<UserMapAnswer, UpdateUserMapArgs>(
  'resources/updateUserMap',
  async ({ spaceId, analysisId, nodeLocation, value, mapType }) => {
    const body = { spaceId, analysis_id: analysisId, nodeLocation, value, mapType };
    const answer = (await apiClient.put<UserMapAnswer>(path`/maps/${analysisId}`, body)).data;
    return { message: answer?.message, map: answer?.map, isNewVersion: answer?.isNewVersion };
  },
);

export const resourceThunks = {
  updateResource,
  deleteResource,
  getRecentResources,
  updateUserMap,
};
