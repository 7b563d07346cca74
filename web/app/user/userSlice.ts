import { createAsyncThunk, createSlice, isAnyOf } from '@reduxjs/toolkit';
import { apiClient, pathSegment } from '../api/apiClient';
import { failureText } from '../api/failures';
import type { UserProfile } from './userTypes';

export interface UserState {
  currentUser: UserProfile | null;
  isLoading: boolean;
  error: string | null;
}

const initialState: UserState = {
  currentUser: null,
  isLoading: false,
  error: null,
};

/** Makes sure the back end has a record for the signed-in person. */
const ensureUserProfile = createAsyncThunk(
  'users/ensureUserProfile',
  async ({ email, name }: { email: string; name: string }) => {
    const response = await apiClient.post<UserProfile>('/users', { email, name });
    return response.data;
  },
);

/** Loads the signed-in user's own profile by e-mail address. */
const getUserProfile = createAsyncThunk('users/getUserProfile', async (email: string) => {
  const response = await apiClient.get<UserProfile>(`/users/email/${pathSegment(email)}`);
  return response.data;
});

export const userThunks = { ensureUserProfile, getUserProfile };

const userSlice = createSlice({
  name: 'user',
  initialState,
  reducers: {},
  extraReducers: (builder) => {
    builder
      .addCase(getUserProfile.rejected, (state, action) => {
        state.isLoading = false;
        state.error = failureText(action, 'Failed to fetch user profile');
      })
      .addCase(ensureUserProfile.rejected, (state, action) => {
        state.isLoading = false;
        state.error = failureText(action, 'Failed to ensure user profile');
      })
      .addMatcher(isAnyOf(ensureUserProfile.pending, getUserProfile.pending), (state) => {
        state.isLoading = true;
        state.error = null;
      })
      .addMatcher(
        isAnyOf(ensureUserProfile.fulfilled, getUserProfile.fulfilled),
        (state, action) => {
          state.isLoading = false;
          state.currentUser = action.payload;
          state.error = null;
        },
      );
  },
});

export const userReducer = userSlice.reducer;

export const selectCurrentUser = (state: { user: UserState }) => state.user.currentUser;
