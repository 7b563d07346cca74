import { createSelector, createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { failureText } from '../api/failures';
import { nextLearningCounts, type LearningCountChange } from '../learningCounts';
import type { Pagination, PagedAnswer, ResourceSummary, SharingSetting, Space } from '../records';
import { resourceThunks } from '../resources/resourceThunks';
import type { SpaceListAnswer } from './spaceService';
import { spaceThunks } from './spaceThunks';

export interface SpacesState {
  spaces: Space[];
  sharedSpaces: Space[];
  searchableSpaces: Space[];
  currentSpace: Space | null;
  pagination: Pagination;
  isLoading: boolean;
  error: string | null;
  searchQuery: string;
  activeFilter: string | null;
  activeFocusId: string | null;
  resourceSummaries: PagedAnswer<ResourceSummary> | null;
}

export const initialSpacesState: SpacesState = {
  spaces: [],
  sharedSpaces: [],
  searchableSpaces: [],
  currentSpace: null,
  pagination: { page: 1, limit: 100, total: 0, totalPages: 1 },
  isLoading: false,
  error: null,
  searchQuery: '',
  activeFilter: null,
  activeFocusId: null,
  resourceSummaries: null,
};

/** The spaces of a list answer: the body when it is an array, else its `data`. */
export function spacesOf(body: SpaceListAnswer | null | undefined): Space[] {
  if (Array.isArray(body)) return body;
  return Array.isArray(body?.data) ? body.data : [];
}

function takeTotals(state: SpacesState, body: SpaceListAnswer | null | undefined) {
  const paging = Array.isArray(body) ? undefined : body?.pagination;
  state.pagination.total = paging?.total ?? 0;
  state.pagination.totalPages = paging?.totalPages ?? 1;
}

function replaceById(list: Space[], space: Space): Space[] {
  return list.map((entry) => (entry.id === space.id ? space : entry));
}

function takeAnsweredSpace(state: SpacesState, space: Space) {
  state.spaces = replaceById(state.spaces, space);
  state.searchableSpaces = replaceById(state.searchableSpaces, space);
  if (state.currentSpace?.id === space.id) state.currentSpace = space;
}

function loading(state: SpacesState) {
  state.isLoading = true;
  state.error = null;
}

function done(state: SpacesState) {
  state.isLoading = false;
  state.error = null;
}

function failed(
  state: SpacesState,
  action: Parameters<typeof failureText>[0] & { meta?: { aborted?: boolean } },
  fallback: string,
) {
  state.isLoading = false;
  // A request given up by its screen leaves the error as it was.
  if (!action.meta?.aborted) state.error = failureText(action, fallback);
}

function takeSharingSetting(state: SpacesState, setting: SharingSetting | null | undefined) {
  if (!setting) return;
  done(state);
  if (state.currentSpace) state.currentSpace.sharingSetting = setting;
}

const spacesSlice = createSlice({
  name: 'spaces',
  initialState: initialSpacesState,
  reducers: {
    setCurrentSpace(state, action: PayloadAction<Space | null>) {
      state.currentSpace = action.payload;
      state.error = null;
    },
    clearCurrentSpace(state) {
      state.currentSpace = null;
      state.error = null;
    },
    setPage(state, action: PayloadAction<number>) {
      state.pagination.page = action.payload;
    },
    setSearchQuery(state, action: PayloadAction<string>) {
      state.searchQuery = action.payload;
    },
    updateResourceLearningCount(
      state,
      action: PayloadAction<LearningCountChange | null | undefined>,
    ) {
      const change = action.payload;
      const space = state.currentSpace;
      if (!change || !space || space.id !== change.spaceId) return;
      state.currentSpace = {
        ...space,
        resources: (space.resources ?? []).map((resource) =>
          resource.id === change.resourceId
            ? {
                ...resource,
                learningCounts: nextLearningCounts(resource.learningCounts, change, 'startAtZero'),
              }
            : resource,
        ),
      };
    },
    setActiveFocusId(state, action: PayloadAction<string | null>) {
      state.activeFocusId = action.payload;
    },
    setActiveFilter(state, action: PayloadAction<string | null>) {
      state.activeFilter = action.payload;
    },
    clearSpaces(state) {
      state.spaces = [];
      state.currentSpace = null;
      state.error = null;
    },
    clearSharedSpaces(state) {
      state.sharedSpaces = [];
      state.error = null;
    },
  },
  extraReducers: (builder) => {
    const {
      getUserSpaces,
      getAllSearchableSpaces,
      addLinks,
      updateSpace,
      deleteSpace,
      createSpace,
      getSpaceById,
      getUserResourceSummaries,
      getSharedSpaces,
      shareSpace,
      removeSharedUser,
      analyzeSpace,
      generateLearningPath,
      cloneSpace,
    } = spaceThunks;
    const { deleteResource, updateResource } = resourceThunks;

    builder
      .addCase(getUserSpaces.pending, loading)
      .addCase(getUserSpaces.fulfilled, (state, action) => {
        state.spaces = spacesOf(action.payload);
        takeTotals(state, action.payload);
        done(state);
      })
      .addCase(getUserSpaces.rejected, (state, action) =>
        failed(state, action, 'Failed to fetch user spaces'),
      )

      .addCase(getAllSearchableSpaces.pending, loading)
      .addCase(getAllSearchableSpaces.fulfilled, (state, action) => {
        const list = spacesOf(action.payload);
        state.searchableSpaces = list;
        state.spaces = list;
        done(state);
      })
      .addCase(getAllSearchableSpaces.rejected, (state, action) =>
        failed(state, action, 'Failed to fetch searchable spaces'),
      )

      .addCase(addLinks.pending, loading)
      .addCase(addLinks.fulfilled, (state, action) => {
        takeAnsweredSpace(state, action.payload);
        done(state);
      })
      .addCase(addLinks.rejected, (state, action) =>
        failed(state, action, 'Failed to add links to space'),
      )

      .addCase(updateSpace.pending, loading)
      .addCase(updateSpace.fulfilled, (state, action) => {
        takeAnsweredSpace(state, action.payload);
        done(state);
      })
      .addCase(updateSpace.rejected, (state, action) =>
        failed(state, action, 'Failed to update space'),
      )

      .addCase(deleteSpace.pending, loading)
      .addCase(deleteSpace.fulfilled, (state, action) => {
        const id = action.payload;
        state.spaces = state.spaces.filter((space) => space.id !== id);
        state.searchableSpaces = state.searchableSpaces.filter((space) => space.id !== id);
        if (state.currentSpace?.id === id) state.currentSpace = null;
        done(state);
      })
      .addCase(deleteSpace.rejected, (state, action) =>
        failed(state, action, 'Failed to delete space'),
      )

      .addCase(createSpace.pending, loading)
      .addCase(createSpace.fulfilled, (state, action) => {
        state.spaces.push(action.payload);
        state.searchableSpaces.push(action.payload);
        state.currentSpace = action.payload;
        done(state);
      })
      .addCase(createSpace.rejected, (state, action) =>
        failed(state, action, 'Failed to create space'),
      )

      .addCase(getSpaceById.pending, loading)
      .addCase(getSpaceById.fulfilled, (state, action) => {
        state.currentSpace = action.payload;
        done(state);
      })
      .addCase(getSpaceById.rejected, (state, action) =>
        failed(state, action, 'Failed to fetch space'),
      )

      .addCase(getUserResourceSummaries.pending, loading)
      .addCase(getUserResourceSummaries.fulfilled, (state, action) => {
        state.resourceSummaries = action.payload;
        done(state);
      })
      .addCase(getUserResourceSummaries.rejected, (state, action) =>
        failed(state, action, 'Failed to fetch resource summaries'),
      )

      .addCase(getSharedSpaces.pending, loading)
      .addCase(getSharedSpaces.fulfilled, (state, action) => {
        const data = action.payload?.data;
        state.sharedSpaces = Array.isArray(data) ? data : [];
        takeTotals(state, action.payload);
        done(state);
      })
      .addCase(getSharedSpaces.rejected, (state, action) =>
        failed(state, action, 'Failed to fetch shared spaces'),
      )

      .addCase(shareSpace.fulfilled, (state, action) =>
        takeSharingSetting(state, action.payload?.data?.sharingSetting),
      )
      .addCase(shareSpace.rejected, (state) => {
        state.isLoading = false;
      })
      .addCase(removeSharedUser.fulfilled, (state, action) =>
        takeSharingSetting(state, action.payload?.data?.sharingSetting),
      )
      .addCase(removeSharedUser.rejected, (state) => {
        state.isLoading = false;
      })

      .addCase(analyzeSpace.fulfilled, (state, action) => {
        const found = action.payload?.resources;
        const metadata = found?.resourceMetadata;
        const space = state.currentSpace;
        if (!found || !metadata || !space?.resources) return;
        space.resources = space.resources.map((resource) =>
          resource.id === found.resourceId
            ? { ...resource, metadata, title: metadata.title ? metadata.title : resource.title }
            : resource,
        );
      })

      .addCase(generateLearningPath.pending, loading)
      .addCase(generateLearningPath.fulfilled, (state, action) => {
        if (state.currentSpace) state.currentSpace.learningPath = action.payload;
        done(state);
      })
      .addCase(generateLearningPath.rejected, (state, action) =>
        failed(state, action, 'Failed to generate learning path'),
      )

      .addCase(cloneSpace.pending, loading)
      .addCase(cloneSpace.fulfilled, (state, action) => {
        state.spaces.unshift(action.payload);
        done(state);
      })
      .addCase(cloneSpace.rejected, (state, action) =>
        failed(state, action, 'Failed to clone space'),
      )

      .addCase(deleteResource.pending, loading)
      .addCase(deleteResource.fulfilled, (state, action) => {
        state.isLoading = false;
        const id = action.payload?.resourceId;
        const space = state.currentSpace;
        if (!space || !id) return;
        space.resources = (space.resources ?? []).filter((resource) => resource.id !== id);
      })
      .addCase(deleteResource.rejected, (state) => {
        state.isLoading = false;
      })

      .addCase(updateResource.fulfilled, (state, action) => {
        state.isLoading = false;
        const updated = action.payload;
        const space = state.currentSpace;
        if (!space || !updated) return;
        space.resources = (space.resources ?? []).map((resource) =>
          resource.id === updated.id ? updated : resource,
        );
      });
  },
});

export const spacesReducer = spacesSlice.reducer;
export const spacesActions = spacesSlice.actions;
export const {
  setCurrentSpace,
  clearCurrentSpace,
  setPage,
  setSearchQuery,
  updateResourceLearningCount,
  setActiveFocusId,
  setActiveFilter,
  clearSpaces,
  clearSharedSpaces,
} = spacesSlice.actions;

type WithSpaces = { spaces: SpacesState };

export const selectSpaces = (state: WithSpaces) => state.spaces.spaces;
export const selectSharedSpaces = (state: WithSpaces) => state.spaces.sharedSpaces;
export const selectSearchableSpaces = (state: WithSpaces) => state.spaces.searchableSpaces;
export const selectCurrentSpace = (state: WithSpaces) => state.spaces.currentSpace;

/** What the resources table shows before its first answer; one object, so it never changes identity. */
export const emptyResourceSummaries: PagedAnswer<ResourceSummary> = Object.freeze({
  data: [],
  pagination: { page: 1, limit: 50, total: 0, totalPages: 0 },
}) as PagedAnswer<ResourceSummary>;

export const selectResourceSummaries = createSelector(
  [(state: WithSpaces) => state.spaces.resourceSummaries],
  (summaries) => summaries ?? emptyResourceSummaries,
);
