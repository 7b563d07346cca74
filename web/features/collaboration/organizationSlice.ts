import { createSlice } from '@reduxjs/toolkit';

export interface OrganizationState {
  org: unknown | null;
  isLoading: boolean;
  error: string | null;
}

const initialState: OrganizationState = {
  org: null,
  isLoading: false,
  error: null,
};

const organizationSlice = createSlice({ name: 'organization', initialState, reducers: {} });

export const organizationReducer = organizationSlice.reducer;
