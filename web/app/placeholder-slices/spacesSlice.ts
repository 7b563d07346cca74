import { createSlice, type PayloadAction } from '@reduxjs/toolkit';

export interface SpacesPagination {
  page: number;
  limit: number;
  total: number;
  totalPages: number;
}

export interface SpacesState {
  spaces: unknown[];
  sharedSpaces: unknown[];
  searchableSpaces: unknown[];
  currentSpace: unknown | null;
  pagination: SpacesPagination;
  isLoading: boolean;
  error: string | null;
  searchQuery: string;
  activeFilter: string | null;
  activeFocusId: string | null;
  resourceSummaries: unknown | null;
}

const initialState: SpacesState = {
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

const spacesSlice = createSlice({
  name: 'spaces',
  initialState,
  reducers: {
    setCurrentSpace(state, action: PayloadAction<unknown | null>) {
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
});

export const {
  setCurrentSpace,
  clearCurrentSpace,
  setPage,
  setSearchQuery,
  setActiveFocusId,
  setActiveFilter,
  clearSpaces,
  clearSharedSpaces,
} = spacesSlice.actions;

export const spacesReducer = spacesSlice.reducer;
