import { configureStore } from '@reduxjs/toolkit';
import { autoAnalyzeReducer } from '../features/analysis/autoAnalyzeSlice';
import { billingReducer } from '../features/billing/billingSlice';
import { exerciseReducer } from '../features/exercise/exerciseSlice';
import { memoryReducer } from '../features/memory/memorySlice';
import { userMetricsReducer } from '../features/metrics/userMetricsSlice';
import { organizationReducer } from '../features/organization/organizationSlice';
import { resourceReducer } from '../features/resources/resourceSlice';
import { snapshotsReducer } from '../features/snapshots/snapshotsSlice';
import { spacesReducer } from '../features/spaces/spacesSlice';
import { threadsReducer } from '../features/threads/threadsSlice';
import { userReducer } from '../features/user/userSlice';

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
