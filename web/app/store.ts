import { configureStore } from '@reduxjs/toolkit';
import { autoAnalyzeReducer } from '../data/analysis/autoAnalyzeSlice';
import { billingReducer } from '../features/account/billingSlice';
import { exerciseReducer } from '../features/workspace/views/exercises/exerciseSlice';
import { memoryReducer } from '../data/memory/memorySlice';
import { userMetricsReducer } from '../features/home/userMetricsSlice';
import { organizationReducer } from '../features/collaboration/organizationSlice';
import { resourceReducer } from '../data/resources/resourceSlice';
import { snapshotsReducer } from '../data/files/snapshotsSlice';
import { spacesReducer } from '../data/spaces/spacesSlice';
import { threadsReducer } from '../data/threads/threadsSlice';
import { userReducer } from '../data/users/userSlice';

export const rootReducer = {
  user: userReducer,
  spaces: spacesReducer,
  resources: resourceReducer,
  snapshots: snapshotsReducer,
  billing: billingReducer,
  exercise: exerciseReducer,
  threads: threadsReducer,
  organization: organizationReducer,
  userMetrics: userMetricsReducer,
  autoAnalyze: autoAnalyzeReducer,
  memory: memoryReducer,
};

/** Builds a store with the application's reducers; the page uses the one `appStore`. */
export function createAppStore() {
  return configureStore({ reducer: rootReducer });
}

export const appStore = createAppStore();

export type AppStore = typeof appStore;
export type RootState = ReturnType<AppStore['getState']>;
export type AppDispatch = AppStore['dispatch'];
