import { createAsyncThunk } from '@reduxjs/toolkit';
import type { AnalysisHierarchy, RecentResource, Resource } from '../records';
import * as resourceService from './resourceService';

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
>('resources/updateResource', async ({ resourceId, updates }) =>
  resourceService.updateResource(resourceId, updates),
);

const deleteResource = createAsyncThunk<{ resourceId: string }, string>(
  'resources/deleteResource',
  async (resourceId) => {
    await resourceService.deleteResource(resourceId);
    return { resourceId };
  },
);

const getRecentResources = createAsyncThunk<RecentResource[], RecentResourcesArgs | undefined>(
  'resources/getRecent',
  async ({ limit = 10, shuffle = false, spaceIds } = {}, { signal }) =>
    resourceService.listRecentResources({ limit, shuffle, spaceIds }, signal),
);

const updateUserMap = createAsyncThunk<UserMapAnswer, UpdateUserMapArgs>(
  'resources/updateUserMap',
  async ({ spaceId, analysisId, nodeLocation, value, mapType }) => {
    const body = { spaceId, analysis_id: analysisId, nodeLocation, value, mapType };
    const answer = await resourceService.updateUserMap<UserMapAnswer>(analysisId, body);
    return { message: answer?.message, map: answer?.map, isNewVersion: answer?.isNewVersion };
  },
);

export const resourceThunks = {
  updateResource,
  deleteResource,
  getRecentResources,
  updateUserMap,
};
