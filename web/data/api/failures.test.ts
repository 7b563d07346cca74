import { configureStore, createAsyncThunk, createSlice } from '@reduxjs/toolkit';
import { AxiosError } from 'axios';
import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeApi, networkDown, type FakeAnswer } from '../../test/fakeApi';
import { apiClient } from './apiClient';
import { failureText, rejectionText } from './failures';

let answer: FakeAnswer | typeof networkDown;
const api = installFakeApi();

beforeEach(() => {
  api.answer = () => answer;
});

// One thunk of each failure style, tracked by one slice that follows the rule.
const passThrough = createAsyncThunk(
  'things/getThing',
  async () => (await apiClient.get('/things/1')).data,
);
const withText = createAsyncThunk('things/createThing', async (_: void, { rejectWithValue }) => {
  try {
    return (await apiClient.post('/things', {})).data;
  } catch (error) {
    return rejectWithValue(rejectionText(error, 'Failed to create thing'));
  }
});

const thingsSlice = createSlice({
  name: 'things',
  initialState: { isLoading: false, error: null as string | null },
  reducers: {},
  extraReducers: (builder) => {
    for (const thunk of [passThrough, withText]) {
      builder
        .addCase(thunk.pending, (state) => {
          state.isLoading = true;
          state.error = null;
        })
        .addCase(thunk.rejected, (state, action) => {
          state.isLoading = false;
          state.error = failureText(action, 'Failed to do things');
        });
    }
  },
});

const makeStore = () => configureStore({ reducer: { things: thingsSlice.reducer } });

describe('a thunk that lets the request error pass', () => {
  it('rejects with the serialized error only: no status, no body', async () => {
    answer = { status: 404, body: { success: false, error: 'No such thing' } };
    const store = makeStore();
    const failure = await store
      .dispatch(passThrough())
      .unwrap()
      .catch((error: unknown) => error);
    expect(failure).toEqual({
      name: 'AxiosError',
      message: 'Request failed with status code 404',
      code: AxiosError.ERR_BAD_REQUEST,
      stack: expect.any(String),
    });
    expect(store.getState().things).toEqual({
      isLoading: false,
      error: 'Request failed with status code 404',
    });
  });

  it('keeps "Network Error" when no answer came', async () => {
    answer = networkDown;
    const store = makeStore();
    await store.dispatch(passThrough());
    expect(store.getState().things.error).toBe('Network Error');
  });
});

describe('a thunk that rejects with a text', () => {
  it.each([
    [
      'the back end text',
      { status: 409, body: { success: false, error: 'Name already taken' } },
      'Name already taken',
    ],
    [
      'the fixed text when the body has none',
      { status: 500, body: { success: false } },
      'Failed to create thing',
    ],
    [
      'the fixed text for a body that is not JSON',
      { status: 502, body: 'Bad gateway' },
      'Failed to create thing',
    ],
    ['the fixed text when no answer came', networkDown, 'Failed to create thing'],
  ])('rejects with %s, both unwrapped and in the slice', async (_, given, text) => {
    answer = given;
    const store = makeStore();
    await expect(store.dispatch(withText()).unwrap()).rejects.toBe(text);
    expect(store.getState().things.error).toBe(text);
  });
});

describe('rejectionText', () => {
  it('reads the message field for the endpoints that answer with one', () => {
    const error = { response: { data: { message: 'Organization not found', error: '' } } };
    expect(rejectionText(error, 'Failed to fetch organization', 'message')).toBe(
      'Organization not found',
    );
    expect(rejectionText(error, 'Failed to fetch organization')).toBe(
      'Failed to fetch organization',
    );
  });
});

describe('failureText', () => {
  it.each([
    [
      'the rejected text',
      { payload: 'Server says no', error: { message: 'Rejected' } },
      'Server says no',
    ],
    [
      'the serialized message',
      { payload: undefined, error: { message: 'Network Error' } },
      'Network Error',
    ],
    ['the fixed text without either', { payload: undefined, error: {} }, 'Failed to fetch things'],
    [
      'the fixed text for an empty rejection',
      { payload: undefined, error: { message: 'Rejected' } },
      'Failed to fetch things',
    ],
  ])('takes %s', (_, action, text) => {
    expect(failureText(action, 'Failed to fetch things')).toBe(text);
  });
});
