import { createAsyncThunk, createSlice, isAnyOf } from '@reduxjs/toolkit';
import * as userService from './userService';
import type { UserProfile } from './userRecords';
import { failureText } from '../api/failures';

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
  async ({ email, name }: { email: string; name: string }) =>
    userService.ensureUserProfile(email, name),
);

/** Loads the signed-in user's own profile by e-mail address. */
const getUserProfile = createAsyncThunk('users/getUserProfile', async (email: string) =>
  userService.getUserProfile(email),
);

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
