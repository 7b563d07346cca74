import toast from 'react-hot-toast';
import type { AppDispatch } from '../store';
import { identifyChatUser, logChatActivity } from '../../shared/support/chatWidget';
import { userThunks } from '../../data/users/userSlice';
import { takeReturnPath } from '../../shared/signIn/returnPath';

export interface SignInSuccess {
  user?: { email?: string | null; name?: string | null } | null;
  firstSeen?: boolean;
}

/**
 * What follows a successful sign-in: the back end's record of the person is
 * made sure of, the support widget learns who signed in, and a new account
 * goes to onboarding while a known one goes home, unless a screen kept a
 * place to come back to (an invitation opened before signing in). Answers
 * whether the sign-in went through to its screen.
 */
export async function completeSignIn(
  detail: SignInSuccess,
  dispatch: AppDispatch,
  navigate: (path: string) => unknown,
): Promise<boolean> {
  const email = detail.user?.email;
  const name = detail.user?.name;
  if (!email || !name) {
    toast.error('Authentication failed: Missing user information');
    return false;
  }

  let profile;
  try {
    profile = await dispatch(userThunks.ensureUserProfile({ email, name })).unwrap();
  } catch {
    toast.error('Failed to fetch user profile. Please try again.');
    return false;
  }

  const firstSeen = detail.firstSeen === true;
  if (profile?.id) {
    identifyChatUser({ id: profile.id, firstName: name, email });
    if (firstSeen) logChatActivity('signup');
    logChatActivity('login');
  }
  navigate(takeReturnPath() ?? (firstSeen ? '/onboarding' : '/'));
  toast.success('Login successful!');
  return true;
}
