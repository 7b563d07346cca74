import { createSlice, isDraft, original, type PayloadAction } from '@reduxjs/toolkit';
import { failureText } from '../api/failures';
import { nextLearningCounts } from '../learningCounts';
import type {
  CausalAnalysis,
  InsightAnalysis,
  QuestionAnalysis,
  RecentResource,
  Resource,
} from '../records';
import { updateResourceLearningCount } from '../spaces/spacesSlice';
import { resourceThunks } from './resourceThunks';

export interface ResourceState {
  currentResource: Resource | null;
  currentAnalysis: InsightAnalysis | null;
  currentCausalAnalysis: CausalAnalysis | null;
  currentQuestionAnalysis: QuestionAnalysis | null;
  /** Resources a screen keeps in this slice; the learning-count rule applies to them too. */
  resources: Resource[];
  isLoading: boolean;
  error: string | null;
  recentResources: RecentResource[];
  shuffledResources: RecentResource[] | null;
  isShuffled: boolean;
}

export const initialResourceState: ResourceState = {
  currentResource: null,
  currentAnalysis: null,
  currentCausalAnalysis: null,
  currentQuestionAnalysis: null,
  resources: [],
  isLoading: false,
  error: null,
  recentResources: [],
  shuffledResources: null,
  isShuffled: false,
};

const resourceSlice = createSlice({
  name: 'resource',
  initialState: initialResourceState,
  reducers: {
    setCurrentResource(state, action: PayloadAction<Resource | null>) {
      // Setting the resource that is already open changes nothing, so screens
      // that compare references see no change.
      const open = state.currentResource;
      if (action.payload === (open && isDraft(open) ? original(open) : open)) return;
      state.currentResource = action.payload;
      state.error = null;
    },
    setCurrentAnalysis(state, action: PayloadAction<InsightAnalysis | null>) {
      state.currentAnalysis = action.payload;
      state.error = null;
    },
    setCurrentCausalAnalysis(state, action: PayloadAction<CausalAnalysis | null>) {
      state.currentCausalAnalysis = action.payload;
      state.error = null;
    },
    setCurrentQuestionAnalysis(state, action: PayloadAction<QuestionAnalysis | null>) {
      state.currentQuestionAnalysis = action.payload;
      state.error = null;
    },
    clearAllAnalyses(state) {
      state.currentAnalysis = null;
      state.currentCausalAnalysis = null;
      state.currentQuestionAnalysis = null;
      state.error = null;
    },
    clearShuffledResources(state) {
      state.shuffledResources = null;
      state.isShuffled = false;
    },
    setResources(state, action: PayloadAction<Resource[]>) {
      state.resources = action.payload;
    },
  },
  extraReducers: (builder) => {
    const { getRecentResources, updateUserMap } = resourceThunks;
    builder
      .addCase(getRecentResources.pending, (state) => {
        state.isLoading = true;
        state.error = null;
      })
      .addCase(getRecentResources.fulfilled, (state, action) => {
        state.isLoading = false;
        state.recentResources = action.payload;
        if (action.meta.arg?.shuffle) {
          state.shuffledResources = action.payload;
          state.isShuffled = true;
        }
      })
      .addCase(getRecentResources.rejected, (state, action) => {
        state.isLoading = false;
        // A list given up by its screen (left, or replaced by another) leaves the error as it was.
        if (action.meta.aborted) return;
        state.error = failureText(action, 'Failed to fetch recent resources');
      })
      .addCase(updateUserMap.fulfilled, (state, action) => {
        const map = action.payload?.map;
        if (!map || !state.currentAnalysis) return;
        state.currentAnalysis = { ...state.currentAnalysis, hierarchy: map.mapData };
      })
      .addCase(updateResourceLearningCount, (state, action) => {
        const change = action.payload;
        if (!change) return;
        const recount = (resource: Resource): Resource => ({
          ...resource,
          learningCounts: nextLearningCounts(resource.learningCounts, change, 'countTheStatus'),
        });
        if (state.currentResource?.id === change.resourceId)
          state.currentResource = recount(state.currentResource);
        if (state.resources.some((resource) => resource.id === change.resourceId)) {
          state.resources = state.resources.map((resource) =>
            resource.id === change.resourceId ? recount(resource) : resource,
          );
        }
      });
  },
});

export const resourceReducer = resourceSlice.reducer;
export const resourceActions = resourceSlice.actions;
export const {
  setCurrentResource,
  setCurrentAnalysis,
  setCurrentCausalAnalysis,
  setCurrentQuestionAnalysis,
  clearAllAnalyses,
  clearShuffledResources,
  setResources,
} = resourceSlice.actions;

type WithResources = { resources: ResourceState };

export const selectCurrentResource = (state: WithResources) => state.resources.currentResource;
export const selectCurrentAnalysis = (state: WithResources) => state.resources.currentAnalysis;
export const selectCurrentCausalAnalysis = (state: WithResources) =>
  state.resources.currentCausalAnalysis;
export const selectCurrentQuestionAnalysis = (state: WithResources) =>
  state.resources.currentQuestionAnalysis;
export const selectResourceList = (state: WithResources) => state.resources.resources;
export const selectRecentResources = (state: WithResources) => state.resources.recentResources;
export const selectShuffledResources = (state: WithResources) => state.resources.shuffledResources;
export const selectIsShuffled = (state: WithResources) => state.resources.isShuffled;
