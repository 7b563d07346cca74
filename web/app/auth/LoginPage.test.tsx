import { describe, expect, it, vi } from 'vitest';
import { renderWithProviders } from '../../test/renderWithProviders';
import { fakeSignInClient } from '../../test/signIn';
import { preloadSignedInHome } from '../routing/signedInScreens';
import { LoginPage } from './LoginPage';

const callOff = vi.hoisted(() => vi.fn());
vi.mock('../routing/signedInScreens', () => ({ preloadSignedInHome: vi.fn(() => callOff) }));

describe('LoginPage', () => {
  it('fetches the signed-in home ahead while it is shown, and calls that off when it goes', () => {
    const { client } = fakeSignInClient();
    const { unmount } = renderWithProviders(<LoginPage />, { path: '/login', signIn: client });
    expect(preloadSignedInHome).toHaveBeenCalledTimes(1);
    expect(callOff).not.toHaveBeenCalled();
    unmount();
    expect(callOff).toHaveBeenCalledTimes(1);
  });
});
